// A remembered sign-in at start: the INBOX rows kept in the cache file show while the server has
// not answered yet, the server's answers then bring the list up to date; a refused sign-in takes
// the kept rows away and shows the sign-in form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/own_peer.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A user of this test's own, so that holding and refusing its requests leaves the other tests
// that share the server alone; and a keyring of its own, since the program keeps the remembered
// password under one key, which the other program tests running meanwhile overwrite or delete.
class KeptInboxProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring_.start());
    control("user", {{"name", user_}, {"password", password_}});
    json messages = json::array();
    for (const std::string n : {"a", "b", "c"}) {
      kept_.push_back("Kept " + tag_ + n);
      messages.push_back({{"from", "Ann Example <ann@example.org>"},
                          {"subject", kept_.back()},
                          {"text", "Kept body " + n}});
    }
    control("mail/deliver",
            {{"user", user_}, {"mailbox", "INBOX"}, {"messages", messages}, {"quiet", true}});
  }

  void TearDown() override {
    control("hold", {{"enabled", false}});
    // the user's session ends on the server
    if (app_) app_->eval("main", "await " + store("auth") + ".logout(); return null;");
    app_.reset();
    if (HasFailure()) return;
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  // Starts (or restarts) the program on the same home and waits for its page to mount.
  void start() {
    app_.reset();
    AppOptions o;
    o.program = web_program();
    o.home = home_;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = keyring_.value("DBUS_SESSION_BUS_ADDRESS");
    app_ = std::make_unique<AppUnderTest>(o);
    ASSERT_TRUE(wait_for_log(*app_, "app.mount complete", kWaitLimit)) << app_->stderr_text();
  }

  // True once every subject is a row of the shown list.
  bool shown(const std::vector<std::string>& subjects) {
    const std::string script =
        "const subjects = " + json(subjects).dump() +
        ";\nconst rows = [...document.querySelectorAll('[data-uid]')].map((e) => e.textContent);"
        "\nreturn subjects.every((s) => rows.some((t) => t.includes(s)));";
    return app_->eval("main", script) == json(true);
  }

  // A first run signs in with the password remembered, and leaves the INBOX in the cache file.
  void keep_inbox() {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(app_->wait_true(
        "main", "return document.querySelector('input[name=\"password\"]') !== null", kWaitLimit));
    const json form = {
        {"server", peer_value("vexmo", "HTTP_URL")}, {"username", user_}, {"password", password_}};
    app_->eval("main", "const form = " + form.dump() + R"JS(;
      for (const [name, value] of Object.entries(form)) {
        const el = document.querySelector(`input[name="${name}"]`);
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector('input[name="pw-mode"][value="persistent"]').click();
      return null;)JS");
    ASSERT_TRUE(app_->wait_true(
        "main", "return !document.querySelector('button.login-submit').disabled", kWaitLimit));
    app_->eval("main", "document.querySelector('button.login-submit').click(); return null;");
    ASSERT_TRUE(until([&] { return shown(kept_); }, kWaitLimit)) << log();
    const json path = app_->invoke("main", "get_cache_file_path", {{"username", user_}});
    ASSERT_EQ(path["ok"], true) << path.dump();
    const fs::path file = path.value("value", "");
    ASSERT_TRUE(until(
        [&] {
          const std::string text = read_file(file);
          for (const std::string& s : kept_) {
            if (text.find(s) == std::string::npos) return false;
          }
          return true;
        },
        kWaitLimit))
        << log();
    app_.reset();
  }

  // Nothing the server logged for the user since `since` has been answered.
  void expect_nothing_answered(long since) {
    bool held = false;
    for (const json& e : control("log?since=" + std::to_string(since))) {
      if (!e.contains("held")) continue;
      held = true;
      EXPECT_FALSE(e.contains("status")) << "answered while held: " << e.dump();
    }
    EXPECT_TRUE(held) << "the page asked nothing of the server";
  }

  const std::string tag_ = std::to_string(getpid());
  const std::string user_ = "kept" + tag_;
  const std::string password_ = "kept-secret-" + tag_;
  fs::path home_ =
      fs::temp_directory_path() / ("zelvo-kept-inbox-" + tag_ + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  OwnPeer keyring_{"keyring", std::string("kept-inbox-") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::unique_ptr<AppUnderTest> app_;
  std::vector<std::string> kept_;
};

TEST_F(KeptInboxProgram, ShowsTheKeptRowsWhileTheServerHoldsThenBringsThemUpToDate) {
  ASSERT_NO_FATAL_FAILURE(keep_inbox());
  const std::string fresh = "Fresh " + tag_;
  control("mail/deliver", {{"user", user_},
                           {"mailbox", "INBOX"},
                           {"messages", {{{"from", "Bo <bo@example.org>"}, {"subject", fresh}}}},
                           {"quiet", true}});

  control("hold", {{"enabled", true}, {"user", user_}});
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(until([&] { return shown(kept_); }, kWaitLimit)) << log();
  EXPECT_FALSE(shown({fresh}));
  expect_nothing_answered(since);
  // the connection state is on screen beside the kept rows
  EXPECT_EQ(app_->eval("main", "return !!document.querySelector('.session-banner')"), json(true));
  EXPECT_EQ(app_->eval("main", "return " + store("auth") + ".isLoggedIn"), json(false));

  control("hold", {{"enabled", false}});
  ASSERT_TRUE(until([&] { return shown(kept_) && shown({fresh}); }, kWaitLimit)) << log();
  EXPECT_TRUE(
      app_->wait_true("main", "return " + store("auth") + ".isLoggedIn === true", kWaitLimit))
      << log();
}

TEST_F(KeptInboxProgram, ARefusedSignInTakesTheKeptRowsAwayAndShowsTheForm) {
  ASSERT_NO_FATAL_FAILURE(keep_inbox());
  control("hold", {{"enabled", true}, {"user", user_}});
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(until([&] { return shown(kept_); }, kWaitLimit)) << log();

  // the password changed on the server meanwhile
  control("user", {{"name", user_}, {"password", password_ + "-changed"}});
  control("hold", {{"enabled", false}});
  ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.login-form')", kWaitLimit))
      << log();
  EXPECT_EQ(app_->eval("main", "return document.querySelectorAll('[data-uid]').length"), json(0));
  EXPECT_EQ(app_->eval("main", "return " + store("mail") + ".zqkEmails.length"), json(0));
  EXPECT_EQ(app_->eval("main", "return " + store("auth") + ".error"),
            json("Invalid user name or password"));
  EXPECT_EQ(app_->eval("main", "return " + store("auth") + ".isLoggedIn"), json(false));
}

}  // namespace
}  // namespace zelvo::test
