// The main window, its commands and its close request; the notification-center window.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/host/app_driver.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Starts the program through AppUnderTest and checks its windows from the host's side and from
// their pages. Commands go in from a page with `invoke`, and host operations such as a close go in
// with `value`. `window` answers a snapshot, so it is fetched again after a step, while
// `window.__probe` tells what a page has seen. Steps within a test build on each other: a height
// or a hidden window left by one is what the next starts from.
TEST(MainWindow, LabelTitleSizeAndCloseToHide) {
  AppUnderTest app;
  json w = app.window("main");
  EXPECT_EQ(w["exists"], true);
  EXPECT_EQ(w["title"], "zelvo");
  EXPECT_EQ(w["width"], 1400);
  EXPECT_EQ(w["height"], 900);
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(app.eval("main", "return window.__OSTRANE_INTERNALS__.metadata.currentWindow.label"),
            "main");

  // The page listens to the close request and hides the window: it stays, hidden.
  ASSERT_TRUE(
      app.wait_true("main", "return window.__probe.answers.length > 0", milliseconds(5000)));
  // The close does not hide the window by itself: the page does, with a command of its own. The
  // state is therefore read only after the probe shows the request and the hide's ok answer; an
  // earlier read could still find it visible.
  app.value({{"op", "close"}, {"window", "main"}});
  ASSERT_TRUE(
      app.wait_true("main", "return window.__probe.closeRequests === 1", milliseconds(5000)));
  ASSERT_TRUE(app.wait_true("main",
                            "return window.__probe.answers.some((a) => a.name === "
                            "'plugin:window|hide' && a.ok)",
                            milliseconds(5000)));
  w = app.window("main");
  EXPECT_EQ(w["exists"], true);
  EXPECT_EQ(w["visible"], false);

  EXPECT_EQ(app.invoke("main", "window_show_and_focus"), json({{"ok", true}, {"value", nullptr}}));
  w = app.window("main");
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(w["minimized"], false);

  EXPECT_EQ(app.invoke("main", "window_hide"), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(app.window("main")["visible"], false);
}

TEST(MainWindow, PopKeepsTheWindowAboveForAMoment) {
  AppUnderTest app;
  app.invoke("main", "window_hide");
  // The moment is 600 ms from the request; a loaded machine only makes it look longer.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(app.invoke("main", "window_pop", {{"mode", "focus"}})["ok"], true);
  // The state is read before the clock, so an elapsed time under 600 ms proves that the read
  // itself fell within the moment.
  json w = app.window("main");
  EXPECT_EQ(w["visible"], true);
  // Read within the moment, the window is above; a busy machine may answer after it.
  if (std::chrono::steady_clock::now() - asked < milliseconds(600)) {
    EXPECT_EQ(w["always_on_top"], true);
  }
  // The limit ends the polling if the window stays above, and the check after the loop tells that
  // case from a normal end. `asked` precedes the request, so a full hold cannot measure under 600
  // ms here.
  const auto limit = asked + std::chrono::seconds(20);
  while (app.window("main")["always_on_top"] == true && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(app.window("main")["always_on_top"], false);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(600));

  // Other modes only show the window.
  app.invoke("main", "window_hide");
  // The mode is matched by exact case: `Focus` is not `focus`, so the window does not go above.
  EXPECT_EQ(app.invoke("main", "window_pop", {{"mode", "Focus"}})["ok"], true);
  w = app.window("main");
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(w["always_on_top"], false);
  EXPECT_EQ(w["attention"], false);

  app.invoke("main", "window_hide");
  EXPECT_EQ(app.invoke("main", "window_pop", {{"mode", "attention"}})["ok"], true);
  w = app.window("main");
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(w["attention"], true);
  EXPECT_EQ(w["always_on_top"], false);
}

// Serves both as the pushed item and as the expected payload. Both sides are compared as parsed
// JSON, so key order and spacing do not matter, but a dropped null field does.
const char* kItem = R"({"id":"n1","kind":"mail","title":"New mail","body":"hello","meta":null,
  "avatar_id":null,"persistent":false,"auto_dismiss_ms":5000,"actions":[],"route":"#/mail/1",
  "join_url":null,"starts_at":null,"accent":null})";

TEST(NotifyCenter, PlacedResizedHiddenAndActivated) {
  AppUnderTest app;
  // Before the first push, hide and resize still answer ok with null, and the hide leaves no line
  // in the log.
  EXPECT_EQ(app.invoke("main", "notify_center_hide"), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(app.invoke("main", "notify_center_resize", {{"height", 200}}),
            json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(app.stderr_text().find("[notify_center] hide invoked"), std::string::npos);

  json monitors = app.value({{"op", "monitors"}});
  ASSERT_EQ(monitors.size(), 1u);
  ASSERT_EQ(monitors[0]["width"], 1920);
  ASSERT_EQ(monitors[0]["height"], 1080);

  ASSERT_EQ(app.invoke("main", "notify_center_push", {{"item", json::parse(kItem)}})["ok"], true);
  json w = app.window("notify_center");
  EXPECT_EQ(w["exists"], true);
  EXPECT_EQ(w["title"], "zelvo-all notifications");
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(w["always_on_top"], true);
  EXPECT_EQ(w["width"], 380);
  EXPECT_EQ(w["height"], 90);
  // The window sits in the bottom right corner, 16 from the right edge and 56 from the bottom: x
  // is 1524 and, at height 90, y is 934.
  EXPECT_EQ(w["x"], 1920 - 380 - 16);
  EXPECT_EQ(w["y"], 1080 - 90 - 56);

  // The window's page subscribes late; the first notice still reaches it, once.
  ASSERT_TRUE(app.wait_loaded("notify_center", milliseconds(20000)));
  EXPECT_EQ(app.eval("notify_center", "return window.__zelvoWindowKind"), "notify_center");
  ASSERT_TRUE(app.wait_true("notify_center",
                            "return window.__probe.events.some((e) => e.event === "
                            "'notify_center_push')",
                            milliseconds(5000)));
  json events = app.eval("notify_center", "return window.__probe.events");
  ASSERT_EQ(events.size(), 1u) << events;
  EXPECT_EQ(events[0]["payload"], json::parse(kItem));

  // Heights are clamped to 60 through 600, and the bottom edge stays put: 30 becomes 60 with y
  // 964, 1000 becomes 600 with y 424. The 250 must stay last, because the later push expects that
  // height.
  struct Resize {
    double asked;
    int height;
  } resizes[] = {{30, 60}, {1000, 600}, {250, 250}};
  for (const Resize& r : resizes) {
    EXPECT_EQ(app.invoke("main", "notify_center_resize", {{"height", r.asked}})["ok"], true);
    ASSERT_TRUE(app.wait_true("main", "return true", milliseconds(100)));
    w = app.window("notify_center");
    EXPECT_EQ(w["height"], r.height) << r.asked;
    EXPECT_EQ(w["y"], 1080 - r.height - 56) << r.asked;
    EXPECT_EQ(w["x"], 1920 - 380 - 16) << r.asked;
  }

  EXPECT_EQ(app.invoke("main", "notify_center_hide"), json({{"ok", true}, {"value", nullptr}}));
  w = app.window("notify_center");
  EXPECT_EQ(w["visible"], false);
  EXPECT_EQ(w["x"], -10000);
  EXPECT_EQ(w["y"], -10000);
  EXPECT_NE(app.stderr_text().find("[notify_center] hide invoked (hide + offscreen + minimize)\n"),
            std::string::npos);

  // Brought back placed for its current height, not reset to 90.
  ASSERT_EQ(app.invoke("main", "notify_center_push", {{"item", json::parse(kItem)}})["ok"], true);
  w = app.window("notify_center");
  EXPECT_EQ(w["visible"], true);
  EXPECT_EQ(w["minimized"], false);
  // With the kept height of 250 the top is at 774; a reset to 90 would put it at 934.
  EXPECT_EQ(w["y"], 1080 - 250 - 56);

  // Hidden first, so that finding the main window visible afterwards is the effect of the
  // activation.
  app.invoke("main", "window_hide");
  EXPECT_EQ(app.invoke("notify_center", "notify_center_activate", {{"route", "#/mail/1"}}),
            json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(app.window("main")["visible"], true);
  ASSERT_TRUE(app.wait_true("main",
                            "return window.__probe.events.some((e) => e.event === "
                            "'notify_navigate' && e.payload === '#/mail/1')",
                            milliseconds(5000)));
}

TEST(PageStorage, SharedByBothWindowsAndKeptAcrossRestarts) {
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("zelvo-host-storage-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  AppOptions options;
  options.home = home;
  {
    AppUnderTest app(options);
    app.eval("main", "localStorage.setItem('zelvo-test', 'kept'); return null;");
    ASSERT_EQ(app.invoke("main", "notify_center_open")["ok"], true);
    ASSERT_TRUE(app.wait_loaded("notify_center", milliseconds(20000)));
    EXPECT_EQ(app.eval("notify_center", "return localStorage.getItem('zelvo-test')"), "kept");
    // The first program ends through its own tray item and must exit with 0 before the second one
    // opens the same home, so the stored value has to come back from disk.
    app.value({{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_quit"}});
    ASSERT_EQ(app.wait_exit(milliseconds(10000)), 0);
  }
  {
    AppUnderTest app(options);
    EXPECT_EQ(app.eval("main", "return localStorage.getItem('zelvo-test')"), "kept");
  }
  // The folder and every folder in it, WebKit's included, are the user's alone.
  const std::filesystem::path data = home / "data" / "io.zelvo.desktop.app.zelvo-all";
  // The comparison is exact, mode 0700: a single group or other bit fails it.
  EXPECT_EQ(std::filesystem::status(data).permissions(), std::filesystem::perms::owner_all);
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (!entry.is_directory()) continue;
    ++folders;
    EXPECT_EQ(entry.status().permissions(), std::filesystem::perms::owner_all) << entry.path();
  }
  // Without this count, a data folder holding no folders would pass the loop unchecked.
  EXPECT_GE(folders, 2);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace zelvo::test
