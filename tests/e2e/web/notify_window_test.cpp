// The notification window of the program with the real web client under the test display: where
// and when its notices show, what a click on one does in the main window, and how its mute reaches
// the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "e2e/host/app_driver.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr milliseconds kBoot{30000};
constexpr milliseconds kStep{10000};

fs::path web_program() {
  const char* bin = std::getenv("ZELVO_BINARY_DIR");
  return fs::path(bin ? bin : ".") / "tests/web/zelvo-all-web-test";
}

// The test build with the web client; the page asks the keyring peer for a kept password at boot.
AppOptions web_program_options() {
  AppOptions options;
  options.program = web_program();
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
  return options;
}

json notice(const std::string& id, const std::string& title, const json& route = nullptr) {
  return {{"id", id},
          {"kind", "mail"},
          {"title", title},
          {"body", "Body"},
          {"meta", "ZQK · INBOX"},
          {"persistent", true},
          {"actions", json::array()},
          {"route", route}};
}

// Polls `done` until it holds or the step's time is up.
bool until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kStep;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return done();
}

std::string shown_titles_are(const json& titles) {
  return "return JSON.stringify([...document.querySelectorAll('.notify-title')].map((e) => "
         "e.textContent)) === " +
         json(titles.dump()).dump();
}

class NotifyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.wait_true("main", "return document.querySelector('#app > *') !== null", kBoot))
        << app_.stderr_text();
  }

  // Pushes from the main page as the notice pipeline does.
  void push(const json& item) {
    ASSERT_EQ(app_.invoke("main", "notify_center_push", {{"item", item}})["ok"], true);
  }

  // The window once it has its final size: visible, and as high as its page asked.
  json settled_window() {
    const std::string asked =
        "const p = document.querySelector('.notify-panel');"
        "return p ? Math.min(560, Math.ceil(p.getBoundingClientRect().height) + 2) : 0;";
    json w;
    bool settled = until([&] {
      json h = app_.request({{"op", "eval"}, {"window", "notify_center"}, {"js", asked}});
      w = app_.window("notify_center");
      return h.value("ok", false) && w["exists"] == true && w["visible"] == true &&
             w["height"] == std::max(60, h["value"].get<int>());
    });
    if (settled) return w;
    ADD_FAILURE() << "the window did not settle: " << w;
    return w;
  }

  AppUnderTest app_{web_program_options()};
};

TEST_F(NotifyWindow, FirstPushShowsAtTheBottomRightAgainAfterTheUserClosedIt) {
  json monitors = app_.value({{"op", "monitors"}});
  ASSERT_EQ(monitors.size(), 1u);
  const int width = monitors[0]["width"], height = monitors[0]["height"];

  for (const char* title : {"First of the run", "After closing"}) {
    SCOPED_TRACE(title);
    push(notice(std::string("n-") + title, title));
    ASSERT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array({title})), kStep))
        << app_.stderr_text();
    json w = settled_window();
    EXPECT_EQ(w["x"], width - 396);
    EXPECT_EQ(w["y"], height - w["height"].get<int>() - 56);
    EXPECT_EQ(w["minimized"], false);

    app_.value({{"op", "close"}, {"window", "notify_center"}});
    ASSERT_TRUE(until([&] { return app_.window("notify_center")["exists"] == false; }));
  }
}

TEST_F(NotifyWindow, AClickOpensTheMessageInTheMainWindowAndTheEmptyWindowHides) {
  app_.value({{"op", "close"}, {"window", "main"}});
  ASSERT_TRUE(until([&] { return app_.window("main")["visible"] == false; }));
  push(notice("flash::zqk::INBOX::7", "Ann Example", "/?folder=INBOX&uid=7"));
  ASSERT_TRUE(
      app_.wait_true("notify_center", shown_titles_are(json::array({"Ann Example"})), kStep));
  settled_window();

  app_.eval("notify_center", "document.querySelector('.notify-item').click(); return null;");
  // Not signed in: the guard keeps the place asked for as the sign-in's redirect.
  EXPECT_TRUE(
      app_.wait_true("main",
                     "const q = location.hash.indexOf('?'); return q >= 0 && new URLSearchParams("
                     "location.hash.slice(q + 1)).get('redirect') === '/?folder=INBOX&uid=7'",
                     kStep))
      << app_.eval("main", "return location.hash");
  EXPECT_EQ(app_.window("main")["visible"], true);
  EXPECT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array()), kStep));
  EXPECT_TRUE(until([&] { return app_.window("notify_center")["visible"] == false; }));
}

TEST_F(NotifyWindow, MuteAndUnmuteInTheWindowReachTheMainWindowAtOnce) {
  push(notice("n1", "Something"));
  ASSERT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array({"Something"})), kStep));
  app_.eval("main",
            "window.__muteSeen = [];"
            "addEventListener('storage', (e) => { if (e.key === 'zelvo-notify-prefs') "
            "window.__muteSeen.push(JSON.parse(e.newValue).mutedUntil); });"
            "return null;");
  app_.eval("notify_center",
            "document.querySelector('.notify-header .notify-icon-button').click();"
            "await new Promise(requestAnimationFrame);"
            "[...document.querySelectorAll('.mute-preset')].find((b) => b.textContent.trim() === "
            "'30m').click();"
            "return null;");
  ASSERT_TRUE(app_.wait_true("main", "return window.__muteSeen.length === 1", kStep));
  EXPECT_TRUE(app_.wait_true(
      "notify_center",
      "return document.querySelector('.notify-header-title').textContent === 'Muted · 30m'",
      kStep));

  app_.eval("notify_center",
            "document.querySelector('.notify-header .notify-icon-button').click();"
            "await new Promise(requestAnimationFrame);"
            "[...document.querySelectorAll('.mute-go')].find((b) => b.textContent.trim() === "
            "'Unmute now').click();"
            "return null;");
  ASSERT_TRUE(app_.wait_true("main", "return window.__muteSeen.length === 2", kStep));
  EXPECT_EQ(app_.eval("main", "return window.__muteSeen[1]"), 0);
  EXPECT_TRUE(app_.wait_true(
      "notify_center",
      "return document.querySelector('.notify-header-title').textContent === '1 notification'",
      kStep));
}

}  // namespace
}  // namespace zelvo::test
