// The notification window of the program with the real web client under the test display: where
// and when its notices show, what a click on one does in the main window, the tray's unread count
// of the inbox, and how the window's mute reaches the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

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

// A message arriving in the server's INBOX, entered in the mail store's arrival feed as the store's
// live sync does (nothing in the program starts that sync before the mail view exists).
std::string arrival(const std::string& uid) {
  return "const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;"
         "const mail = pinia._s.get('mail');"
         "mail.zqkInboundFeed = [...mail.zqkInboundFeed, { uid: '" +
         uid +
         "', folder: 'INBOX', from: 'Ann Example <ann@example.org>', fromName: 'Ann Example', "
         "fromEmail: 'ann@example.org', subject: 'Message " +
         uid +
         "', ts: Date.now() }];"
         "mail.zqkInboundFeedTick += 1;"
         "return null;";
}

// The server's INBOX in the mail store's folder tree with UNSEEN unread messages, as the server's
// announcements leave it.
std::string inbox_unseen(int unseen) {
  return "const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;"
         "pinia._s.get('mail').mailboxes = [{ name: 'INBOX', path: 'INBOX', messages: 9, "
         "unseen: " +
         std::to_string(unseen) +
         ", mailboxClass: '', type: 'inbox', encrypted: false, children: [] }];"
         "return null;";
}

std::string shown_titles_are(const json& titles) {
  return "return JSON.stringify([...document.querySelectorAll('.notify-title')].map((e) => "
         "e.textContent)) === " +
         json(titles.dump()).dump();
}

class NotifyWindow : public ::testing::Test {
 protected:
  // The main page after its boot: mounted, its notice sources wired, closing hides it.
  void SetUp() override {
    ASSERT_TRUE(wait_for_log(app_, "[Main] Close-to-tray handler registered", kWaitLimit))
        << console_log(app_) << app_.stderr_text();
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
    bool settled = until(
        [&] {
          json h = app_.request({{"op", "eval"}, {"window", "notify_center"}, {"js", asked}});
          w = app_.window("notify_center");
          return h.value("ok", false) && w["exists"] == true && w["visible"] == true &&
                 w["height"] == std::max(60, h["value"].get<int>());
        },
        kWaitLimit);
    if (settled) return w;
    ADD_FAILURE() << "the window did not settle: " << w;
    return w;
  }

  std::string tooltip() {
    return app_.value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"].get<std::string>();
  }

  // Clicks a button of the notification window's mute panel, opening the panel first.
  void mute_panel_button(const std::string& cls, const std::string& text) {
    app_.eval("notify_center",
              "if (!document.querySelector('.mute-panel')) "
              "document.querySelector('.notify-header .notify-icon-button').click();"
              "await new Promise(requestAnimationFrame);"
              "[...document.querySelectorAll('." +
                  cls + "')].find((b) => b.textContent.trim() === '" + text +
                  "').click(); return null;");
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
    ASSERT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array({title})), kWaitLimit))
        << app_.stderr_text();
    json w = settled_window();
    EXPECT_EQ(w["x"], width - 396);
    EXPECT_EQ(w["y"], height - w["height"].get<int>() - 56);
    EXPECT_EQ(w["minimized"], false);

    app_.value({{"op", "close"}, {"window", "notify_center"}});
    ASSERT_TRUE(until([&] { return app_.window("notify_center")["exists"] == false; }, kWaitLimit));
  }
}

TEST_F(NotifyWindow, AClickOpensTheMessageInTheMainWindowAndTheEmptyWindowHides) {
  app_.value({{"op", "close"}, {"window", "main"}});
  ASSERT_TRUE(until([&] { return app_.window("main")["visible"] == false; }, kWaitLimit));
  push(notice("flash::zqk::INBOX::7", "Ann Example", "/?folder=INBOX&uid=7"));
  ASSERT_TRUE(
      app_.wait_true("notify_center", shown_titles_are(json::array({"Ann Example"})), kWaitLimit));
  settled_window();

  app_.eval("notify_center", "document.querySelector('.notify-item').click(); return null;");
  // Not signed in: the guard keeps the place asked for as the sign-in's redirect.
  EXPECT_TRUE(
      app_.wait_true("main",
                     "const q = location.hash.indexOf('?'); return q >= 0 && new URLSearchParams("
                     "location.hash.slice(q + 1)).get('redirect') === '/?folder=INBOX&uid=7'",
                     kWaitLimit))
      << app_.eval("main", "return location.hash");
  EXPECT_EQ(app_.window("main")["visible"], true);
  EXPECT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array()), kWaitLimit));
  EXPECT_TRUE(until([&] { return app_.window("notify_center")["visible"] == false; }, kWaitLimit));
}

TEST_F(NotifyWindow, TheTrayShowsTheInboxUnreadCountWhateverTheNotices) {
  app_.eval("main", inbox_unseen(2));
  EXPECT_TRUE(until([&] { return tooltip() == "zelvo-all — 2 unread"; }, kWaitLimit)) << tooltip();

  // A new message notifies; the count moves with the server's counter, not with the notice.
  app_.eval("main", arrival("41"));
  ASSERT_TRUE(app_.wait_true("notify_center",
                             "const items = [...document.querySelectorAll('.notify-item')];"
                             "return items.some((i) => i.classList.contains('persistent'));",
                             milliseconds(30000)))
      << console_log(app_);
  EXPECT_EQ(tooltip(), "zelvo-all — 2 unread");
  app_.eval("main", inbox_unseen(3));
  EXPECT_TRUE(until([&] { return tooltip() == "zelvo-all — 3 unread"; }, kWaitLimit)) << tooltip();

  // Dismissing the notices leaves the count; reading the messages takes it down.
  app_.eval("notify_center",
            "for (const b of document.querySelectorAll('.notify-item .notify-dismiss')) b.click();"
            "return null;");
  EXPECT_TRUE(app_.wait_true("notify_center", shown_titles_are(json::array()), kWaitLimit));
  EXPECT_EQ(tooltip(), "zelvo-all — 3 unread");
  app_.eval("main", inbox_unseen(0));
  EXPECT_TRUE(until([&] { return tooltip() == "zelvo-all"; }, kWaitLimit)) << tooltip();
}

TEST_F(NotifyWindow, MuteAndUnmuteNowInTheWindowTakeEffectInTheMainWindowAtOnce) {
  push(notice("n1", "Something"));
  ASSERT_TRUE(
      app_.wait_true("notify_center", shown_titles_are(json::array({"Something"})), kWaitLimit));
  // Registered after the notices' own listener, so it runs after the main window reloaded.
  app_.eval("main",
            "window.__muteSeen = [];"
            "addEventListener('storage', (e) => { if (e.key === 'zelvo-notify-prefs') "
            "window.__muteSeen.push(JSON.parse(e.newValue).mutedUntil); });"
            "return null;");

  mute_panel_button("mute-preset", "30m");
  ASSERT_TRUE(app_.wait_true("main", "return window.__muteSeen.length === 1", kWaitLimit));
  EXPECT_TRUE(app_.wait_true(
      "notify_center",
      "return document.querySelector('.notify-header-title').textContent === 'Muted · 30m'",
      kWaitLimit));
  app_.eval("main", arrival("51"));
  ASSERT_TRUE(until(
      [&] {
        return console_log(app_).find("[notify] dropped (muted) zqk::INBOX 51") !=
               std::string::npos;
      },
      kWaitLimit))
      << console_log(app_);

  mute_panel_button("mute-go", "Unmute now");
  ASSERT_TRUE(app_.wait_true("main", "return window.__muteSeen.length === 2", kWaitLimit));
  EXPECT_EQ(app_.eval("main", "return window.__muteSeen[1]"), 0);
  app_.eval("main", arrival("52"));
  EXPECT_TRUE(app_.wait_true("notify_center",
                             "return [...document.querySelectorAll('.notify-title')].some((e) => "
                             "e.textContent === 'Ann Example')",
                             kWaitLimit))
      << console_log(app_);
  EXPECT_EQ(console_log(app_).find("[notify] notifying zqk::INBOX 51"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::test
