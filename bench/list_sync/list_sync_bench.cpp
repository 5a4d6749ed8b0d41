// The mail read path against the bare protocol work on the same TLS link:
//   first_list_ratio  first list_messages (limit 50) of the whole INBOX with an empty cache,
//   against
//                     a bare UID FETCH 1:* of the same items, read and parsed;
//   relist_ratio      list_messages again with nothing new, against the bare FLAGS fetch and UID
//                     SEARCH ALL;
//   search_ratio      a cached search (all fields) over the INBOX, against the same statement run
//                     by the sqlite3 shell (which orders by the date text: it cannot call our date
//                     key);
//   first_list_rss_growth_mb  how far the process's peak memory rose during the first list.
// Each side is measured in the same run, best of a few rounds. The INBOX is written as Maildir
// files before Dovecot sees it. Run it through bench/list_sync/run, which starts the server.
//
//   list_sync_bench MESSAGES   (environment: BENCH_IMAP_PORT, BENCH_USER, BENCH_PASS,
//                               BENCH_MAIL_ROOT, BENCH_MAIL_OWNER, SSL_CERT_FILE, XDG_DATA_HOME)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <vector>

#include "base/uuid.h"
#include "core/data_dir.h"
#include "mail/cache/search.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_search.h"
#include "mail/imap/adapter_sync.h"

extern char** environ;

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

// The message numbered n: senders, recipients and topics repeat, the date moves an hour a step.
std::string bench_message(int n) {
  std::time_t when = 1500000000 + static_cast<std::time_t>(n) * 3600;
  std::tm tm{};
  gmtime_r(&when, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  char text[768];
  std::snprintf(text, sizeof text,
                "From: Sender %d <sender%d@example.com>\r\n"
                "To: Recipient %d <rcpt%d@example.org>\r\n"
                "Subject: Message %d about topic %d\r\n"
                "Date: %s\r\n"
                "Message-ID: <%d@bench.example>\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n"
                "\r\n"
                "Body of message %d.\r\n",
                n % 1000, n % 1000, n % 100, n % 100, n, n % 50, date, n, n);
  return text;
}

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
    std::ofstream(file, std::ios::binary) << bench_message(n);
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

// The bare work: one command, every response read and parsed, nothing kept.
void bare(const mail::ImapAdapter& a, const std::vector<std::string>& commands) {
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

// `sqlite3 DB SQL` with its output thrown away.
void run_shell(const std::string& db, const std::string& sql) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"sqlite3", "-batch", db, sql};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) {
    fail("cannot start sqlite3");
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("sqlite3 failed");
}

// The search statement with its parameters written in, ordered as the shell can.
std::string shell_statement() {
  std::string sql = mail::cache_search_statement(std::nullopt, true);
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = sql.find(from);
    if (at == std::string::npos) fail("search statement has no " + from);
    sql.replace(at, from.size(), to);
  };
  replace("zelvo_date_key(m.date) DESC, m.date DESC", "m.date DESC");
  for (int i = 0; i < 8; ++i) {
    size_t at = sql.find("?1");
    if (at == std::string::npos) break;
    sql.replace(at, 2, std::string("'%") + kSearchQuery + "%'");
  }
  replace("?2", "'INBOX'");
  replace("?3", std::to_string(mail::kCacheSearchLimit));
  return sql;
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
  const std::string items = std::string(mail::kHeaderFetchItems);
  const std::vector<std::string> header_fetch = {"UID FETCH 1:* " + items};
  const std::vector<std::string> flags_and_search = {"UID FETCH 1:* FLAGS", "UID SEARCH ALL"};

  // Dovecot reads the new Maildir and builds its indexes on the first look: not measured.
  bare(a, header_fetch);

  double bare_fetch = 1e9, first_list = 1e9;
  long growth_kb = 0;
  for (int round = 0; round < kRounds; ++round) {
    bare_fetch = std::min(bare_fetch, seconds([&] { bare(a, header_fetch); }));
    remove_cache(config.id);
    reset_peak_rss();
    long before = status_kb("VmRSS:");
    first_list = std::min(first_list, seconds([&] {
                            auto r = mail::list_messages(a, "INBOX", std::nullopt, 50);
                            if (!r.ok() || r->size() != 50) fail("first list failed");
                          }));
    growth_kb = std::max(growth_kb, status_kb("VmHWM:") - before);
  }

  double bare_relist = 1e9, relist = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    bare_relist = std::min(bare_relist, seconds([&] { bare(a, flags_and_search); }));
    relist = std::min(relist, seconds([&] {
                        auto r = mail::list_messages(a, "INBOX", std::nullopt, 50);
                        if (!r.ok() || r->size() != 50) fail("second list failed");
                      }));
  }

  const std::string db = core::imap_cache_dir() + "/" + config.id + ".db";
  const std::string sql = shell_statement();
  double shell = 1e9, search = 1e9;
  size_t hits = 0;
  for (int round = 0; round < kRounds; ++round) {
    shell = std::min(shell, seconds([&] { run_shell(db, sql); }));
    search = std::min(search, seconds([&] {
                        auto r = mail::search_messages(a, kSearchQuery, std::nullopt,
                                                       std::string("INBOX"));
                        if (!r.ok()) fail("search failed");
                        hits = r->size();
                      }));
  }

  std::printf("messages: %d\n", messages);
  std::printf("bare_fetch_ms: %.1f\n", bare_fetch * 1000);
  std::printf("first_list_ms: %.1f\n", first_list * 1000);
  std::printf("first_list_ratio: %.3f\n", first_list / bare_fetch);
  std::printf("first_list_rss_growth_mb: %.1f\n", static_cast<double>(growth_kb) / 1024);
  std::printf("bare_flags_search_ms: %.1f\n", bare_relist * 1000);
  std::printf("relist_ms: %.1f\n", relist * 1000);
  std::printf("relist_ratio: %.3f\n", relist / bare_relist);
  std::printf("search_hits: %zu\n", hits);
  std::printf("shell_search_ms: %.1f\n", shell * 1000);
  std::printf("search_ms: %.1f\n", search * 1000);
  std::printf("search_ratio: %.3f\n", search / shell);
  return 0;
}
