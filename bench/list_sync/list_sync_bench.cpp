// The mail read path on realistic mail (bench/list_sync/realistic_mail.h) against the bare protocol
// work on the same server:
//   first_list_ratio  first list_messages (limit 50) of the whole INBOX with an empty cache,
//                     against an independent reader's UID FETCH 1:* of the same items
//                     (bare_reader.h: framed and counted, nothing parsed);
//   relist_ratio      list_messages again with nothing new, against that reader's FLAGS fetch
//                     and UID SEARCH ALL;
//   first_list_client_ratio, relist_client_ratio  the same two against our own IMAP session
//                     running the same commands, every response parsed and dropped;
//   search_ratio      search_cache (all fields) over the INBOX, against the bare SQL statement
//                     over the original columns, stepped on the same connection with SQLite's own
//                     LIKE, the same join, order and limit; both must find the same rows;
//   first_list_rss_growth_mb  how far the process's peak memory rose during the first list.
// Beside each time, the *_cpu_ms figures: the CPU time this process spent on it.
// Each side is measured in the same run, best of a few rounds. The INBOX is written as Maildir
// files before Dovecot sees it. Run it through bench/list_sync/run, which starts the server.
//
//   list_sync_bench MESSAGES   (environment: BENCH_IMAP_PORT, BENCH_USER, BENCH_PASS,
//                               BENCH_MAIL_ROOT, BENCH_MAIL_OWNER, SSL_CERT_FILE, XDG_DATA_HOME)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bare_reader.h"
#include "base/uuid.h"
#include "core/data_dir.h"
#include "mail/cache/search.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_sync.h"
#include "realistic_mail.h"

namespace {

using namespace zelvo;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
const char* kSearchQuery = "topic 17";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) {
    std::fprintf(stderr, "list_sync_bench: %s is not set (use bench/list_sync/run)\n", name);
    std::exit(2);
  }
  return v;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "list_sync_bench: %s\n", what.c_str());
  std::exit(1);
}

double seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best wall-clock and CPU time of the rounds of one side: on a busy machine the CPU time this
// process spent shows the client's own work when waiting for the server bends the wall clock.
struct Best {
  double wall = 1e9;
  double cpu = 1e9;

  void measure(const std::function<void()>& work) {
    double cpu_start = process_cpu_seconds();
    wall = std::min(wall, seconds(work));
    cpu = std::min(cpu, process_cpu_seconds() - cpu_start);
  }
};

void own_path(const std::filesystem::path& path, uid_t uid, gid_t gid) {
  if (::chown(path.c_str(), uid, gid) != 0) fail("cannot chown " + path.string());
}

// Writes the INBOX straight into the user's Maildir, owned by the mail owner.
void seed_maildir(int messages) {
  std::string owner = env("BENCH_MAIL_OWNER");
  auto uid = static_cast<uid_t>(std::stoul(owner.substr(0, owner.find(':'))));
  auto gid = static_cast<gid_t>(std::stoul(owner.substr(owner.find(':') + 1)));
  std::filesystem::path home = std::filesystem::path(env("BENCH_MAIL_ROOT")) / env("BENCH_USER");
  std::filesystem::path maildir = home / "Maildir";
  for (const auto& dir : {home, maildir, maildir / "cur", maildir / "new", maildir / "tmp"}) {
    std::filesystem::create_directories(dir);
    own_path(dir, uid, gid);
  }
  for (int n = 1; n <= messages; ++n) {
    std::filesystem::path file =
        maildir / "cur" / ("1500000000.M" + std::to_string(n) + ".bench:2,");
    std::ofstream(file, std::ios::binary) << bench::realistic_message(n);
    own_path(file, uid, gid);
  }
}

// Resets the peak resident size of this process (VmHWM) to the current one.
void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return 0;
}

// The client's bare work: the commands through our IMAP session, every response read and parsed,
// nothing kept.
void client_bare(const mail::ImapAdapter& a, const std::vector<std::string>& commands) {
  auto guard = a.acquire_session();
  if (!guard.ok()) fail(guard.error());
  auto& session = guard->session();
  if (!session.select("INBOX").ok()) fail("SELECT INBOX failed");
  for (const auto& command : commands) {
    auto done = mail::run_streaming_fetch(session, command, [](const auto&) {});
    if (!done.ok()) fail(command + ": " + done.error().text());
  }
}

void remove_cache(const std::string& account_id) {
  for (const char* suffix : {".db", ".db-wal", ".db-shm"}) {
    std::filesystem::remove(core::imap_cache_dir() + "/" + account_id + suffix);
  }
}

// The all-fields search as a bare statement over the original columns, without folding.
constexpr const char* kBareSearch =
    "SELECT m.mailbox, m.uid, m.subject, m.from_name, m.from_email, m.to_json, m.cc_json, m.date, "
    "m.flags, m.size, m.has_attachments, m.preview FROM messages m LEFT JOIN bodies b ON "
    "m.mailbox = b.mailbox AND m.uid = b.uid WHERE (m.subject LIKE ?1 ESCAPE '\\' OR "
    "m.from_name LIKE ?1 ESCAPE '\\' OR m.from_email LIKE ?1 ESCAPE '\\' OR m.to_json LIKE ?1 "
    "ESCAPE '\\' OR m.cc_json LIKE ?1 ESCAPE '\\' OR m.preview LIKE ?1 ESCAPE '\\' OR "
    "b.text_body LIKE ?1 ESCAPE '\\' OR b.html_body LIKE ?1 ESCAPE '\\') AND m.mailbox = ?2 "
    "ORDER BY zelvo_date_key(m.date) DESC, m.date DESC LIMIT ?3";

// The (mailbox, UID) of each row the bare statement finds on `cache`, in its order.
std::vector<std::pair<std::string, int64_t>> statement_rows(mail::MailCache& cache,
                                                            const std::string& pattern) {
  auto stmt = cache.db().prepare(kBareSearch);
  if (!stmt.ok()) fail("search statement: " + stmt.error());
  stmt->bind(1, pattern).bind(2, "INBOX").bind(3, int64_t{mail::kCacheSearchLimit});
  std::vector<std::pair<std::string, int64_t>> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) fail("search statement: " + row.error());
    if (!*row) return rows;
    rows.emplace_back(stmt->column_text(0), stmt->column_int(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (messages < 100) fail("use at least 100 messages");
  seed_maildir(messages);

  records::AccountConfig config;
  config.id = base::new_uuid_v4();
  config.imap_host = "127.0.0.1";
  config.imap_port = static_cast<uint16_t>(std::stoi(env("BENCH_IMAP_PORT")));
  config.username = env("BENCH_USER");
  config.password = env("BENCH_PASS");
  mail::ImapAdapter a(config);
  bench::BareReader reader(*config.imap_host, *config.imap_port, config.username, config.password);
  const std::string header_fetch = "UID FETCH 1:* " + std::string(mail::kHeaderFetchItems);
  const std::vector<std::string> flags_and_search = {"UID FETCH 1:* FLAGS", "UID SEARCH ALL"};
  auto independent = [&](const std::vector<std::string>& commands) {
    reader.run("SELECT INBOX");
    for (const auto& command : commands) {
      size_t fetches = reader.run(command);
      if (command.rfind("UID FETCH", 0) == 0 && fetches != static_cast<size_t>(messages)) {
        fail(command + ": " + std::to_string(fetches) + " FETCH responses");
      }
    }
  };

  // Dovecot reads the new Maildir and builds its indexes on the first look: not measured.
  independent({header_fetch});

  Best bare_fetch, client_fetch, first_list;
  long growth_kb = 0;
  for (int round = 0; round < kRounds; ++round) {
    bare_fetch.measure([&] { independent({header_fetch}); });
    client_fetch.measure([&] { client_bare(a, {header_fetch}); });
    remove_cache(config.id);
    reset_peak_rss();
    long before = status_kb("VmRSS:");
    first_list.measure([&] {
      auto r = mail::list_messages(a, "INBOX", std::nullopt, 50);
      if (!r.ok() || r->size() != 50) fail("first list failed");
    });
    growth_kb = std::max(growth_kb, status_kb("VmHWM:") - before);
  }

  Best bare_relist, client_relist, relist;
  for (int round = 0; round < kRounds; ++round) {
    bare_relist.measure([&] { independent(flags_and_search); });
    client_relist.measure([&] { client_bare(a, flags_and_search); });
    relist.measure([&] {
      auto r = mail::list_messages(a, "INBOX", std::nullopt, 50);
      if (!r.ok() || r->size() != 50) fail("second list failed");
    });
  }

  auto cache = mail::MailCache::open(config.id);
  if (!cache) fail("cannot open the cache");
  mail::register_date_key(cache->db());
  const std::string pattern = std::string("%") + kSearchQuery + "%";
  double statement = 1e9, search = 1e9;
  std::vector<std::pair<std::string, int64_t>> statement_found;
  for (int round = 0; round < kRounds; ++round) {
    statement =
        std::min(statement, seconds([&] { statement_found = statement_rows(*cache, pattern); }));
  }
  std::vector<records::MessageSummary> found;
  for (int round = 0; round < kRounds; ++round) {
    search = std::min(search, seconds([&] {
                        auto hits = mail::search_cache(*cache, kSearchQuery, std::nullopt, "INBOX");
                        if (!hits.ok()) fail("search: " + hits.error());
                        found = std::move(hits).value();
                      }));
  }
  std::vector<std::pair<std::string, int64_t>> search_found;
  for (const auto& s : found) search_found.emplace_back(s.mailbox, std::stoll(s.uid));
  if (search_found != statement_found || found.empty()) {
    fail("the search found " + std::to_string(found.size()) + " rows, its statement " +
         std::to_string(statement_found.size()) + " (or other ones)");
  }

  std::printf("messages: %d\n", messages);
  std::printf("bare_fetch_ms: %.1f\n", bare_fetch.wall * 1000);
  std::printf("client_fetch_ms: %.1f\n", client_fetch.wall * 1000);
  std::printf("first_list_ms: %.1f\n", first_list.wall * 1000);
  std::printf("first_list_ratio: %.3f\n", first_list.wall / bare_fetch.wall);
  std::printf("first_list_client_ratio: %.3f\n", first_list.wall / client_fetch.wall);
  std::printf("bare_fetch_cpu_ms: %.1f\n", bare_fetch.cpu * 1000);
  std::printf("client_fetch_cpu_ms: %.1f\n", client_fetch.cpu * 1000);
  std::printf("first_list_cpu_ms: %.1f\n", first_list.cpu * 1000);
  std::printf("first_list_rss_growth_mb: %.1f\n", static_cast<double>(growth_kb) / 1024);
  std::printf("bare_flags_search_ms: %.1f\n", bare_relist.wall * 1000);
  std::printf("client_flags_search_ms: %.1f\n", client_relist.wall * 1000);
  std::printf("relist_ms: %.1f\n", relist.wall * 1000);
  std::printf("relist_ratio: %.3f\n", relist.wall / bare_relist.wall);
  std::printf("relist_client_ratio: %.3f\n", relist.wall / client_relist.wall);
  std::printf("bare_flags_search_cpu_ms: %.1f\n", bare_relist.cpu * 1000);
  std::printf("relist_cpu_ms: %.1f\n", relist.cpu * 1000);
  std::printf("search_hits: %zu\n", found.size());
  std::printf("search_statement_ms: %.1f\n", statement * 1000);
  std::printf("search_ms: %.1f\n", search * 1000);
  std::printf("search_ratio: %.3f\n", search / statement);
  return 0;
}
