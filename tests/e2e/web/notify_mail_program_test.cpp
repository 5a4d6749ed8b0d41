// New mail on the groupware test server reaching the notification window of the program through
// the mail view's real live sync, and a click on its notice opening that message in the main
// window.
#include <gtest/gtest.h>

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
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

AppOptions web_program_options() {
  AppOptions options;
  options.program = web_program();
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
  return options;
}

// Delivers one message to alice's INBOX through the server's control side; answers its uid.
std::string deliver(const std::string& subject) {
  const json body = {
      {"user", peer_value("vexmo", "USER")},
      {"mailbox", "INBOX"},
      {"messages",
       {{{"from", "Ann Example <ann@example.org>"}, {"subject", subject}, {"text", "Hello"}}}}};
  CommandResult r = run_command(
      {"curl", "-sS", "--fail", "-X", "POST", "-H", "Content-Type: application/json",
       "--data-binary", "@-", peer_value("vexmo", "CONTROL_URL") + "/control/mail/deliver"},
      body.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  if (r.exit_code != 0) return "";
  const json answer = json::parse(r.out);
  return std::to_string(answer["uids"][0].get<long long>());
}

// A short notice (not the folder's lasting one) titled TITLE is in the notification window.
std::string flash_titled(const std::string& title) {
  return "return [...document.querySelectorAll('.notify-item:not(.persistent) .notify-title')]"
         ".some((e) => e.textContent === " +
         json(title).dump() + ")";
}

class NotifyMailProgram : public ::testing::Test {
 protected:
  // Signed in as the server's user through the login form: the mail view with INBOX listed and
  // its live sync running.
  void SetUp() override {
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_.stderr_text();
    ASSERT_TRUE(submit_login_form(app_, kWaitLimit));
    ASSERT_TRUE(
        until([&] { return log().find("[Mail] login sync") != std::string::npos; }, kWaitLimit))
        << log();
    ASSERT_TRUE(app_.wait_true("main", "return !!document.querySelector('[data-uid]')", kWaitLimit))
        << log();
  }

  std::string log() { return console_log(app_); }

  AppUnderTest app_{web_program_options()};
};

TEST_F(NotifyMailProgram, NewInboxMailFlashesThenRollsUp) {
  deliver("First arrival");
  ASSERT_TRUE(app_.wait_true("notify_center", flash_titled("Ann Example"), kWaitLimit)) << log();
  const std::string second = deliver("Second arrival");
  ASSERT_FALSE(second.empty());

  const std::string rollup =
      "return [...document.querySelectorAll('.notify-item.persistent .notify-title')].some("
      "(e) => e.textContent === '2 new in INBOX');";
  EXPECT_TRUE(app_.wait_true("notify_center", rollup, milliseconds(30000))) << log();
}

TEST_F(NotifyMailProgram, AClickOnTheNoticeOpensThatMessage) {
  const std::string uid = deliver("Open me");
  ASSERT_FALSE(uid.empty());
  ASSERT_TRUE(app_.wait_true("notify_center", flash_titled("Ann Example"), kWaitLimit)) << log();
  app_.eval("notify_center",
            "document.querySelector('.notify-item:not(.persistent)').click(); return null;");
  const std::string opened = "return !!document.querySelector('[data-uid=\"" + uid +
                             "\"].opened') && "
                             "location.hash.includes('uid=" +
                             uid + "');";
  EXPECT_TRUE(app_.wait_true("main", opened, kWaitLimit)) << log();
}

}  // namespace
}  // namespace zelvo::test
