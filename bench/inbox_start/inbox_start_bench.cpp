// Start of a big mailbox: the program's test build, signed in with a remembered password, from
// the process start to the second animation frame after the first INBOX row exists, stamped by the
// page's clock. Three starts take turns after one unmeasured round of each:
//  - a cache file of <count> INBOX messages (made once by the engine's own export, the messages the
//    server holds too) and the server answering;
//  - an empty cache with <small> messages on the server;
//  - a bare WebKitGTK window painting 50 static rows.
//
//   inbox_start_bench <program> <bare_rows> <engine_dir> <count> <small> <rounds>
//
// With <rounds> 0 it makes one measured round and no warm-up.
//
// Prints inbox_start_100k_ms, inbox_start_empty_ms, bare_page_ms (medians), inbox_start_ratio
// (the cached start over the bare page), cache_read_ms and cache_parse_ms (the page's own figures
// for the cache file's read and load, medians), longest_stall_ms (the longest gap between frames
// the page logged before its rows were painted and the cache was loaded, the worst run) and
// inbox_100k_rss_mb (the peak of the program's and its WebKit processes' summed resident memory in
// the cached starts). Needs the xvfb, keyring and vexmo peers of the tests.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../soak/process_tree.h"
#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/own_peer.h"
#include "support/peers.h"

namespace fs = std::filesystem;
using nlohmann::json;
using zelvo::test::AppOptions;
using zelvo::test::AppUnderTest;
using zelvo::test::control;
using zelvo::test::OwnPeer;
using zelvo::test::store;

namespace {

constexpr auto kWait = std::chrono::milliseconds(600000);

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Resolves, once a row of the message list exists and two more frames were drawn, with the page's
// wall-clock time; `late` when the row was there before this ran (the stamp would be too late).
constexpr const char* kPaintedScript = R"JS(
  const row = () => document.querySelector('[data-uid]');
  const late = !!row();
  return await new Promise((resolve) => {
    const check = () => {
      if (!row()) return requestAnimationFrame(check);
      requestAnimationFrame(() =>
        requestAnimationFrame(() => resolve({ at: performance.timeOrigin + performance.now(), late })),
      );
    };
    check();
  });
)JS";

// A user of the test server whose password the program remembers, in a home of its own and a
// keyring of its own (the program keeps the remembered password under one key).
struct Account {
  std::string name;
  std::string password;
  fs::path home;
  std::unique_ptr<OwnPeer> keyring;
  fs::path cache_file;

  AppOptions options(const std::string& program) const {
    AppOptions o;
    o.program = program;
    o.home = home;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = keyring->value("DBUS_SESSION_BUS_ADDRESS");
    o.wait_for_main = false;
    return o;
  }
};

bool wait_true(AppUnderTest& app, const std::string& body) {
  return app.wait_true("main", body, kWait);
}

// Signs the account in once through the form with the password remembered.
bool remember(Account& a, const std::string& program) {
  AppUnderTest app(a.options(program));
  if (!app.wait_loaded("main", kWait) ||
      !wait_true(app, "return document.querySelector('input[name=\"password\"]') !== null"))
    return false;
  const json form = {{"server", zelvo::test::peer_value("vexmo", "HTTP_URL")},
                     {"username", a.name},
                     {"password", a.password}};
  app.eval("main", "const form = " + form.dump() + R"JS(;
      for (const [name, value] of Object.entries(form)) {
        const el = document.querySelector(`input[name="${name}"]`);
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector('input[name="pw-mode"][value="persistent"]').click();
      return null;)JS");
  if (!wait_true(app, "return !document.querySelector('button.login-submit').disabled"))
    return false;
  app.eval("main", "document.querySelector('button.login-submit').click(); return null;");
  if (!wait_true(app, "return " + store("auth") + ".isLoggedIn === true")) return false;
  const json path = app.invoke("main", "get_cache_file_path", {{"username", a.name}});
  if (!path.value("ok", false)) return false;
  a.cache_file = path["value"].get<std::string>();
  return true;
}

struct Start {
  std::string log;  // the page's console log
  double painted_ms = -1;
  double read_ms = -1;
  double parse_ms = -1;
  double stall_ms = 0;
  double peak_rss_mb = 0;
};

// The longest "[FRAME-STALL] <n>ms" of the page's console log.
double longest_stall(const std::string& log) {
  static const std::regex stall(R"(\[FRAME-STALL\] (\d+)ms)");
  double longest = 0;
  for (std::sregex_iterator i(log.begin(), log.end(), stall), end; i != end; ++i)
    longest = std::max(longest, std::stod((*i)[1]));
  return longest;
}

// The figures of the page's "[DesktopCache] loaded" line, when there is one.
void cache_figures(const std::string& log, Start& s) {
  static const std::regex loaded(R"(\[DesktopCache\] loaded .*read (\d+) ms, parse (\d+) ms)");
  std::smatch m;
  if (std::regex_search(log, m, loaded)) {
    s.read_ms = std::stod(m[1]);
    s.parse_ms = std::stod(m[2]);
  }
}

fs::path console_log_file(const Account& a) {
  return a.home / "data" / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" / "console.log";
}

// One start of the program on the account's home, with the cache file `kept` in place (or none);
// nothing when it did not get to its rows.
std::optional<Start> program_start(const Account& a, const std::string& program,
                                   const fs::path& kept) {
  std::error_code ec;
  fs::remove(console_log_file(a), ec);
  if (kept.empty())
    fs::remove(a.cache_file, ec);
  else
    fs::copy_file(kept, a.cache_file, fs::copy_options::overwrite_existing);
  Start s;
  const double started = epoch_ms();
  AppUnderTest app(a.options(program));
  std::atomic<bool> done{false};
  long peak_kb = 0;
  std::thread sampler([&] {
    while (!done) {
      try {
        peak_kb = std::max(peak_kb, zelvo::bench::tree_rss_kb(app.pid()));
      } catch (const std::exception&) {
        // a process of the tree ended while /proc was read: the next sample counts without it
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto finish = [&] {
    done = true;
    sampler.join();
  };
  if (!app.wait_loaded("main", kWait)) {
    finish();
    return std::nullopt;
  }
  // the measure runs in the page; each look at it is a short call, however long the start takes
  app.eval("main", std::string("window.__inboxPainted = (async () => {") + kPaintedScript +
                       "})(); window.__inboxPainted.then((v) => (window.__inboxPaintedAt = v));"
                       " return null;");
  const bool painted = wait_true(app, "return window.__inboxPaintedAt !== undefined");
  const bool settled =
      painted && wait_true(app, "return " + store("auth") + ".isLoggedIn === true") &&
      (kept.empty() || zelvo::test::wait_for_log(app, "[DesktopCache] loaded", kWait));
  finish();
  if (!settled) return std::nullopt;
  const json at = app.eval("main", "return window.__inboxPaintedAt");
  if (at.value("late", true)) {
    std::fprintf(stderr, "the rows were there before the measure began\n");
    return std::nullopt;
  }
  s.painted_ms = at["at"].get<double>() - started;
  s.log = zelvo::test::console_log(app);
  cache_figures(s.log, s);
  s.stall_ms = longest_stall(s.log);
  s.peak_rss_mb = static_cast<double>(peak_kb) / 1024.0;
  return s;
}

// Milliseconds from start to the bare window's rows painted, or -1.
double bare_start(const std::string& bare_rows) {
  const double started = epoch_ms();
  const char* display = std::getenv("DISPLAY");
  zelvo::test::CommandResult r = zelvo::test::run_command(
      {bare_rows}, "",
      {"DISPLAY=" + (display ? std::string(display) : zelvo::test::peer_value("xvfb", "DISPLAY")),
       "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zelvo-inbox-start-bench"});
  const std::string mark = "painted ";
  const size_t at = r.out.find(mark);
  if (r.exit_code != 0 || at == std::string::npos) {
    std::fprintf(stderr, "bare window: %s %s\n", r.out.c_str(), r.err.c_str());
    return -1;
  }
  return std::stod(r.out.substr(at + mark.size())) - started;
}

// Where the last cached start spent its time: the page's start-up steps, the cache file's load and
// the stalls of half a second or more, with the times of the console log.
void print_timeline(const std::string& log) {
  static const std::regex step(
      R"(\[BOOT-TRACE\]|\[DesktopCache\]|\[FRAME-STALL\] \d{3,}ms|\[LONGTASK\])");
  static const std::regex short_stall(R"(\[FRAME-STALL\] [1-4]\d\dms)");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, step) && !std::regex_search(line, short_stall))
      std::fprintf(stderr, "  %s\n", line.c_str());
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Account account(const std::string& kind) {
  const std::string tag = std::to_string(getpid());
  Account a;
  a.name = "start" + kind + tag;
  a.password = "start-secret-" + tag;
  a.home = fs::temp_directory_path() / ("zelvo-inbox-start-" + kind + "-" + tag);
  a.keyring = std::make_unique<OwnPeer>("keyring", "inbox-start-" + kind + "-" + tag);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: inbox_start_bench <program> <bare_rows> <engine_dir> <count> <small> "
                 "<rounds>\n");
    return 2;
  }
  const std::string program = argv[1], bare_rows = argv[2], engine_dir = argv[3];
  const int count = std::atoi(argv[4]), small = std::atoi(argv[5]);
  // rounds 0: one measured round without the warm-up (the quick run CTest makes)
  const int rounds = std::max(0, std::atoi(argv[6]));
  const int first = rounds == 0 ? 1 : 0, last = std::max(1, rounds);
  // The program's dead control channel is an error of the write, not a signal.
  signal(SIGPIPE, SIG_IGN);

  Account big = account("big"), empty = account("empty");
  const double newest = epoch_ms();
  for (auto [a, n] : {std::pair{&big, count}, std::pair{&empty, small}}) {
    if (!a->keyring->start()) return 1;
    control("user", {{"name", a->name}, {"password", a->password}});
    control("mail/seed", {{"user", a->name},
                          {"mailbox", "INBOX"},
                          {"count", n},
                          {"newest", static_cast<long long>(newest)}});
    if (!remember(*a, program)) {
      std::fprintf(stderr, "%s: the sign-in with a remembered password failed\n", a->name.c_str());
      return 1;
    }
  }
  const fs::path kept = big.home / "kept_cache.json";
  zelvo::test::CommandResult made = zelvo::test::run_command(
      {"node", std::string(ZELVO_BENCH_SOURCE_DIR) + "/make_cache.mjs", engine_dir, big.name,
       std::to_string(count), std::to_string(static_cast<long long>(newest)), kept.string()},
      "");
  if (made.exit_code != 0) {
    std::fprintf(stderr, "the cache file was not made: %s\n", made.err.c_str());
    return 1;
  }
  std::fprintf(stderr, "cache file: %s", made.out.c_str());

  std::vector<double> cached_ms, empty_ms, bare_ms, read_ms, parse_ms;
  double stall_ms = 0, rss_mb = 0;
  for (int round = first; round <= last; ++round) {
    const auto c = program_start(big, program, kept);
    const auto e = program_start(empty, program, {});
    const double b = bare_start(bare_rows);
    if (!c || !e || b < 0) {
      std::fprintf(stderr, "a start did not get to its rows\n");
      return 1;
    }
    std::fprintf(stderr,
                 "round %d: cached %.0f ms (read %.0f, parse %.0f, stall %.0f, %.0f MB), "
                 "empty %.0f ms, bare %.0f ms\n",
                 round, c->painted_ms, c->read_ms, c->parse_ms, c->stall_ms, c->peak_rss_mb,
                 e->painted_ms, b);
    if (round == last) print_timeline(c->log);
    if (round == 0) continue;  // the warm-up
    cached_ms.push_back(c->painted_ms);
    empty_ms.push_back(e->painted_ms);
    bare_ms.push_back(b);
    read_ms.push_back(c->read_ms);
    parse_ms.push_back(c->parse_ms);
    stall_ms = std::max(stall_ms, c->stall_ms);
    rss_mb = std::max(rss_mb, c->peak_rss_mb);
  }
  std::error_code ec;
  for (const Account* a : {&big, &empty}) fs::remove_all(a->home, ec);
  const double cached = median(cached_ms), bare = median(bare_ms);
  std::printf("inbox_start_messages: %d\n", count);
  std::printf("inbox_start_100k_ms: %.1f\n", cached);
  std::printf("inbox_start_empty_ms: %.1f\n", median(empty_ms));
  std::printf("bare_page_ms: %.1f\n", bare);
  std::printf("inbox_start_ratio: %.2f\n", cached / bare);
  std::printf("cache_read_ms: %.1f\n", median(read_ms));
  std::printf("cache_parse_ms: %.1f\n", median(parse_ms));
  std::printf("longest_stall_ms: %.1f\n", stall_ms);
  std::printf("inbox_100k_rss_mb: %.1f\n", rss_mb);
  return 0;
}
