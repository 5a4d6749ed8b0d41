// A long session of the program as a user has it: its test build signed in to the groupware test
// server with the main and the notification window open, mail arriving, the router moving between
// views, and the page calling native commands at a high rate, many of them answered late. Each
// cycle is a busy phase (a view change, mail, a burst of proxy fetches that the test server
// answers 12 to 22 s later, fetches answered at once kept in flight) and a quiet phase in which
// the page sends nothing of its own making while the late answers come in: quiet long enough for
// WebKit to drop the JavaScript context it shares between script messages, with replies to such
// messages still pending.
//
//   soak_bench <program> <minutes>
//
// Prints soak_minutes (how long it ran signed in), soak_invokes (invokes answered), soak_crashes
// (1 when the program died or aborted, else 0) and soak_rss_growth_mb (resident memory of the
// program and its WebKit processes at the end, or at the last sample before a crash, less after
// sign-in). Exits 0 once signed in, whatever the figures; the crash itself goes to standard error
// with the end of the program's own.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "page_load.h"
#include "process_tree.h"
#include "support/command.h"
#include "support/peers.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;
namespace test = zelvo::test;
namespace bench = zelvo::bench;

// The delays, in seconds, of the late answers. WebKit drops its shared context once no script
// message came for 10 s (it looks once a second), counted from the busy phase's last invoke.
constexpr int kLateSeconds[] = {12, 14, 16, 18, 20, 22};
constexpr int kLatePerDelay = 60;
constexpr milliseconds kBusy{4000};
// Past the latest answer, so that each cycle's late replies are all settled in a quiet page.
constexpr milliseconds kQuiet{kBusy + seconds(20)};
constexpr int kParallel = 8;
constexpr milliseconds kBoot{60000};

const char* const kViews[] = {"#/",      "#/calendar", "#/",      "#/contacts", "#/",
                              "#/notes", "#/",         "#/tasks", "#/",         "#/settings"};

bool post_control(const std::string& name, const json& body) {
  test::CommandResult r = test::run_command(
      {"curl", "-sS", "--fail", "-X", "POST", "-H", "Content-Type: application/json",
       "--data-binary", "@-", test::peer_value("vexmo", "CONTROL_URL") + "/control/" + name},
      body.dump());
  if (r.exit_code != 0) std::fprintf(stderr, "soak: control %s: %s\n", name.c_str(), r.err.c_str());
  return r.exit_code == 0;
}

// Every request to /soak-late-<s>/ answers s seconds late (a 404 then: no session is asked for).
bool delay_late_paths() {
  for (int s : kLateSeconds) {
    const json rule = {{"path", "/soak-late-" + std::to_string(s) + "/"},
                       {"delay", s * 1000},
                       {"count", 1000000000},
                       {"name", "soak"}};
    if (!post_control("fail", rule)) return false;
  }
  return true;
}

void deliver_mail(int n) {
  post_control("mail/deliver", {{"user", test::peer_value("vexmo", "USER")},
                                {"mailbox", "INBOX"},
                                {"messages",
                                 {{{"from", "Ann Example <ann@example.org>"},
                                   {"subject", "Soak " + std::to_string(n)},
                                   {"text", "Hello"}}}}});
}

// Signed in through the login form, INBOX listed, the notification window showing a notice.
bool sign_in(test::AppUnderTest& app) {
  auto log_has = [&](const char* text) {
    return test::until([&] { return test::console_log(app).find(text) != std::string::npos; },
                       kBoot);
  };
  if (!log_has("app.mount complete") || !test::submit_login_form(app, kBoot) ||
      !log_has("[Mail] login sync") ||
      !app.wait_true("main", "return !!document.querySelector('[data-uid]')", kBoot))
    return false;
  deliver_mail(0);
  return test::until([&] { return app.window("notify_center").value("visible", false); }, kBoot);
}

struct Counts {
  long answered = 0;
  long failed = 0;
  std::string last_error;
};

std::optional<Counts> read_counts(const json& answer) {
  if (!answer.value("ok", false) || !answer["value"].is_object()) return std::nullopt;
  const json& v = answer["value"];
  return Counts{v.value("answered", 0L), v.value("failed", 0L), v.value("lastError", "")};
}

// The last lines of the program's standard error: where an abort says why.
std::string tail(const std::string& text, size_t lines) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string out;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += all[i] + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atof(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: soak_bench <program> <minutes>\n");
    return 2;
  }
  // A write to the control channel of a program that died is an error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  const auto length = std::chrono::duration_cast<milliseconds>(
      std::chrono::duration<double, std::ratio<60>>(std::atof(argv[2])));
  if (!delay_late_paths()) return 1;

  test::AppOptions options;
  options.program = argv[1];
  options.env = {
      {"DBUS_SESSION_BUS_ADDRESS", test::peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
  test::AppUnderTest app(options);
  if (!sign_in(app)) {
    std::fprintf(stderr, "soak: not signed in with both windows open\n%s\n%s",
                 test::console_log(app).c_str(), app.stderr_text().c_str());
    return 1;
  }

  const long rss_start = bench::tree_rss_kb(app.pid());
  long rss_last = rss_start;
  Counts counts;
  std::optional<bench::Death> death;
  const auto start = Clock::now();
  const std::string base = test::peer_value("vexmo", "HTTP_URL");
  json late = json::array();
  for (int s : kLateSeconds) late.push_back(s);
  for (int cycle = 0; !death && Clock::now() - start < length; ++cycle) {
    const json p = {{"view", kViews[cycle % std::size(kViews)]},
                    {"base", base},
                    {"late", late},
                    {"perDelay", kLatePerDelay},
                    {"busyMs", kBusy.count()},
                    {"parallel", kParallel}};
    const std::string script = "const p = " + p.dump() + ";" + bench::kBusyPhaseScript;
    if (auto c = read_counts(app.request({{"op", "eval"}, {"window", "main"}, {"js", script}})))
      counts = *c;
    deliver_mail(2 * cycle + 1);
    if ((death = bench::wait_death(app.pid(), kBusy / 2))) break;
    deliver_mail(2 * cycle + 2);
    if ((death = bench::wait_death(app.pid(), kBusy / 2 + kQuiet))) break;
    rss_last = bench::tree_rss_kb(app.pid());
  }
  if (!death) {
    if (auto c = read_counts(
            app.request({{"op", "eval"}, {"window", "main"}, {"js", bench::kCountsScript}})))
      counts = *c;
    death = bench::wait_death(app.pid(), milliseconds(0));
  }
  const double minutes =
      std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count();
  const bool crashed = death && death->crashed;
  if (death) {
    std::fprintf(stderr, "soak: the program ended after %.1f min: %s\n%s", minutes,
                 death->how.c_str(), tail(app.stderr_text(), 20).c_str());
  }
  if (counts.failed > 0) {
    std::fprintf(stderr, "soak: %ld invokes failed, the last: %s\n", counts.failed,
                 counts.last_error.c_str());
  }
  std::printf("soak_minutes: %.1f\n", minutes);
  std::printf("soak_invokes: %ld\n", counts.answered + counts.failed);
  std::printf("soak_crashes: %d\n", crashed ? 1 : 0);
  std::printf("soak_rss_growth_mb: %.1f\n", static_cast<double>(rss_last - rss_start) / 1024.0);
  return 0;
}
