// The program with the real web client under the test display, driven through its control channel:
// what only the host can show of the page's boot, its policy, close-to-tray and the events that
// move it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The main page after its boot: mounted, its host listeners in place.
class WebProgram : public ::testing::Test {
 protected:
  // The program is already running here, since `app_` is built with the fixture. The waits follow
  // the boot: the first trace line, the mounted page, then the close handler. The last one matters
  // to the close test, which needs the handler in place before it asks the window to close.
  void SetUp() override {
    ASSERT_TRUE(wait_for_log(app_, "[BOOT-TRACE]", kWaitLimit)) << app_.stderr_text();
    ASSERT_TRUE(wait_for_log(app_, "app.mount complete", kWaitLimit))
        << console_log(app_) << app_.stderr_text();
    ASSERT_TRUE(wait_for_log(app_, "[Main] Close-to-tray handler registered", kWaitLimit))
        << console_log(app_);
  }

  // The keyring peer's bus: the page asks the keyring for a kept password at boot.
  AppUnderTest app_{options()};

  // Static, because it is called to initialise `app_`, while the fixture is still being built.
  static AppOptions options() {
    AppOptions o;
    o.program = web_program();
    o.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
    return o;
  }
};

TEST_F(WebProgram, BootTraceLinesReachTheConsoleLog) {
  const std::vector<std::string> steps = {"boot() entered", "WASM engine ready",
                                          "Credentials pre-loaded", "app.mount start",
                                          "app.mount complete"};
  // Group 1 is the time since the boot began, group 2 the step. A line ending in `[BOOT-TRACE]
  // +12ms app.mount start` gives 12 and `app.mount start`.
  const std::regex line(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[INFO\] \[BOOT-TRACE\] \+(\d+)ms (.+)$)");
  std::vector<std::string> seen;
  std::vector<long> times;
  // SetUp has waited for `app.mount complete`, the last of the steps, so the log read here already
  // holds the whole trace.
  std::istringstream in(console_log(app_));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // Other console lines are skipped, but a line that carries the trace tag and does not fit the
    // pattern is an error rather than noise.
    if (!std::regex_match(l, m, line)) {
      EXPECT_EQ(l.find("[BOOT-TRACE]"), std::string::npos) << "malformed: " << l;
      continue;
    }
    times.push_back(std::stol(m[1]));
    seen.push_back(m[2]);
  }
  // Comparing whole vectors also catches a step that is repeated, added or out of order.
  EXPECT_EQ(seen, steps);
  // Equal times are allowed, as two steps can fall into one millisecond: 12, 12, 30 passes and 30,
  // 12 does not.
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(WebProgram, PolicyRefusesEvalAndInlineScriptsWhileInvokeAndEventsWork) {
  // An inline script that is allowed runs during `appendChild`, so the flag can be read right
  // after it. For `eval` and `new Function` the name of the thrown error is recorded, which tells
  // a refusal by the policy from another failure.
  json refused = app_.eval("main", R"(
    const out = {};
    try { eval('1'); out.eval = 'ran'; } catch (e) { out.eval = e.name; }
    try { new Function('return 1')(); out.fn = 'ran'; } catch (e) { out.fn = e.name; }
    window.__inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.appendChild(s);
    out.inline = window.__inlineRan;
    return out;)");
  EXPECT_EQ(refused, json({{"eval", "EvalError"}, {"fn", "EvalError"}, {"inline", false}}));

  EXPECT_EQ(app_.invoke("main", "console_log_path"),
            json({{"ok", true}, {"value", console_log_path(app_).string()}}));

  // Awaiting `listen` puts the listener in place before the event is emitted below. The payloads
  // are kept on `window`, where later scripts can read them.
  app_.eval("main", R"(
    const internals = window.__OSTRANE_INTERNALS__;
    window.__got = [];
    const handler = internals.transformCallback((e) => window.__got.push(e.payload));
    await internals.invoke('plugin:event|listen',
                           { event: 'zelvo-test-ping', target: { kind: 'Any' }, handler });
    return null;)");
  app_.value({{"op", "emit"}, {"event", "zelvo-test-ping"}, {"payload", {{"n", 1}}}});
  EXPECT_TRUE(app_.wait_true("main", "return window.__got.length === 1 && window.__got[0].n === 1",
                             kWaitLimit));
}

TEST_F(WebProgram, CloseHidesAndTheTrayBringsTheSamePageBack) {
  // A mark in the page's memory. A reload or a newly made page would lose it, so finding it again
  // at the end proves that the window was only hidden.
  app_.eval("main", "window.__zelvoKept = 'same page'; return null;");
  app_.value({{"op", "close"}, {"window", "main"}});
  ASSERT_TRUE(wait_for_log(app_, "[Main] Close requested", kWaitLimit)) << console_log(app_);
  json w = app_.window("main");
  EXPECT_EQ(w["exists"], true);
  EXPECT_EQ(w["visible"], false);

  app_.value({{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_open"}});
  EXPECT_EQ(app_.window("main")["visible"], true);
  EXPECT_EQ(app_.eval("main", "return window.__zelvoKept ?? null"), "same page");
}

// The route the page shows: its path and the `redirect` of its query.
json route(AppUnderTest& app) {
  // The hash is split at its first `?`. For `#/login?redirect=%2Fsettings%23notifications` that is
  // index 7, which gives the path `/login` and, decoded, the redirect `/settings#notifications`.
  return app.eval("main", R"(
    const q = location.hash.indexOf('?');
    const path = q < 0 ? location.hash.slice(1) : location.hash.slice(1, q);
    const redirect = q < 0 ? null : new URLSearchParams(location.hash.slice(q + 1)).get('redirect');
    return { path, redirect };)");
}

// Nobody is signed in here, so the page's guard answers each move by staying on `/login` and
// keeping the wanted route in `redirect`. That parameter shows that the host's event reached the
// router.
TEST_F(WebProgram, TrayItemsAndNoticeActivationReachTheGuard) {
  struct Case {
    const char* name;
    json request;
    const char* redirect;
  };
  // A null request marks the case that goes through a command instead of the control channel.
  const Case cases[] = {
      {"tray compose",
       {{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_compose"}},
       "/?compose=1"},
      {"tray settings",
       {{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_settings"}},
       "/settings#notifications"},
      {"notice activation", json(), "/chat?peer=bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a bare `#/login`. Otherwise the redirect left by the case before could
    // be taken for this one's.
    app_.eval("main", "location.hash = '#/login'; return null;");
    ASSERT_TRUE(app_.wait_true("main", "return location.hash === '#/login'", kWaitLimit));
    if (c.request.is_null()) {
      EXPECT_EQ(app_.invoke("main", "notify_center_activate", {{"route", "/chat?peer=bob"}}),
                json({{"ok", true}, {"value", nullptr}}));
    } else {
      app_.value(c.request);
    }
    // Dumping the text as JSON gives a quoted JavaScript literal that can be joined to the script.
    const std::string expected = json(c.redirect).dump();
    EXPECT_TRUE(app_.wait_true(
        "main",
        "const q = location.hash.indexOf('?'); return q >= 0 && location.hash.slice(1, q) === "
        "'/login' && new URLSearchParams(location.hash.slice(q + 1)).get('redirect') === " +
            expected,
        kWaitLimit))
        << route(app_).dump();
    EXPECT_EQ(app_.window("main")["visible"], true);
  }
}

}  // namespace
}  // namespace zelvo::test
