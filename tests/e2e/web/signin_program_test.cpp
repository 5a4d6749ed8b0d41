// Signing in to the groupware test server from the program with the real web client under the test
// display: HTTPS through the verifying native proxy (the page's own fetch does not trust the test
// CA), a refused certificate, the protocol trace kept free of secrets, and a remembered password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The requests the server logged after `since` on the given side ("http", "https", "wrong").
std::vector<json> requests_since(long since, const std::string& server) {
  std::vector<json> out;
  // The query narrows the log by sequence number only, so the side is compared here. The result
  // keeps the order of the server's log.
  for (const json& e : control("log?since=" + std::to_string(since))) {
    if (e["server"] == server) out.push_back(e);
  }
  return out;
}

// A script body for `wait_true`, true once the router is on the route named 'mail'. It goes
// through the mounted app, so it is of use only after start() has seen the page mount.
const std::string kOnMail =
    "return document.querySelector('[data-v-app]').__vue_app__.config.globalProperties.$router"
    ".currentRoute.value.name === 'mail'";

// What submit() puts into the sign-in form. `mode` has to equal the value of one of the form's
// `pw-mode` inputs, because submit() finds the input to click by that value.
struct Form {
  std::string server;
  std::string user;
  std::string password;
  std::string mode;  // "none", "session" or "persistent"
};

// The program in a home of its own that the test keeps across restarts.
class SignInProgram : public ::testing::Test {
 protected:
  // The program goes first, so that it no longer uses the home when the directory is deleted.
  // After a failure the home stays on disk with its console log.
  void TearDown() override {
    app_.reset();
    if (HasFailure()) return;
    // With an error code `remove_all` does not throw, and the code is not looked at: a directory
    // that cannot be deleted does not fail a test that passed.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // Starts (or restarts) the program on the same home and waits for its page to mount.
  void start() {
    // The old program has to be gone before the new one opens the same home. The assignment below
    // would not do that by itself: `make_unique` builds the new object before the old one is
    // destroyed.
    app_.reset();
    AppOptions o;
    o.program = web_program();
    o.home = home_;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
    // This CA lets the native proxy verify the test server's HTTPS side. Without it the sign-in
    // over HTTPS would be refused like the one with the wrong certificate.
    o.env["SSL_CERT_FILE"] = peer_value("vexmo", "CA_FILE");
    app_ = std::make_unique<AppUnderTest>(o);
    // A failed ASSERT leaves only this helper, not the test that called it. That is why the tests
    // wrap start() and submit() in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(wait_for_log(*app_, "app.mount complete", kWaitLimit))
        << console_log(*app_) << app_->stderr_text();
  }

  // Fills the sign-in form as a user types and clicks "Sign in".
  void submit(const Form& f) {
    ASSERT_TRUE(app_->wait_true(
        "main", "return document.querySelector('input[name=\"password\"]') !== null", kWaitLimit))
        << app_->eval("main", "return location.hash").dump();
    const json form = {
        {"server", f.server}, {"user", f.user}, {"password", f.password}, {"mode", f.mode}};
    // The values enter the script as a JSON literal, so quotes or backslashes in a password cannot
    // break it. Setting `value` from a script fires no event, so each field also gets a bubbling
    // `input` event, from which the page learns the new text.
    app_->eval("main", "const form = " + form.dump() + R"JS(;
      const set = (name, value) => {
        const el = document.querySelector(`input[name="${name}"]`);
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      };
      set('server', form.server);
      set('username', form.user);
      set('password', form.password);
      document.querySelector(`input[name="pw-mode"][value="${form.mode}"]`).click();
      return null;)JS");
    // The button becomes usable only after the page has taken in the fields, and a click on a
    // disabled button does nothing. So the click is a script of its own, run after this wait.
    ASSERT_TRUE(app_->wait_true(
        "main", "return !document.querySelector('button.login-submit').disabled", kWaitLimit));
    app_->eval("main", "document.querySelector('button.login-submit').click(); return null;");
  }

  // The process id and the test name keep homes apart between runs and tests: process 4711 running
  // a test named `Foo` gets `zelvo-signin-4711-Foo`. The path is fixed once per fixture, so a
  // second start() finds what the first one left.
  fs::path home_ =
      fs::temp_directory_path() / ("zelvo-signin-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(SignInProgram, HttpsWithTheTestCaSignsInThroughTheVerifyingProxy) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Taken after the boot and before the form is sent, so the requests read back below belong to
  // the sign-in.
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(submit({peer_value("vexmo", "HTTPS_URL"), peer_value("vexmo", "USER"),
                                  peer_value("vexmo", "PASS"), "none"}));
  ASSERT_TRUE(app_->wait_true("main", kOnMail, kWaitLimit))
      << app_->eval("main", "return " + store("auth") + ".error").dump() << "\n"
      << console_log(*app_);

  // Without this flag the test would pass with no login request in the log at all, since the loop
  // would then check nothing.
  bool login_seen = false;
  for (const json& e : requests_since(since, "https")) {
    if (e["path"] != "/VEXMOLogin/") continue;
    login_seen = true;
    // The page's own fetch sends its origin; the native proxy does not.
    EXPECT_TRUE(e["origin"].is_null()) << e.dump();
  }
  EXPECT_TRUE(login_seen);
  EXPECT_TRUE(
      app_->wait_true("main", "return " + store("auth") + ".isLoggedIn === true", kWaitLimit));
}

TEST_F(SignInProgram, WrongHostCertificateFailsMaskedAndReachesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string password = peer_value("vexmo", "PASS");
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(submit(
      {peer_value("vexmo", "WRONG_HOST_URL"), peer_value("vexmo", "USER"), password, "none"}));
  // The element alone is not enough: the wait goes on until it holds some text, which is then read
  // below.
  ASSERT_TRUE(
      app_->wait_true("main",
                      "const e = document.querySelector('.login-error'); return e !== null && "
                      "e.textContent.trim() !== ''",
                      kWaitLimit))
      << console_log(*app_);

  const std::string shown =
      app_->eval("main", "return document.querySelector('.login-error').textContent")
          .get<std::string>();
  EXPECT_EQ(shown.find(password), std::string::npos) << shown;
  EXPECT_EQ(console_log(*app_).find(password), std::string::npos);
  // `rfind` with position 0 matches only at the start, so this accepts `#/login` with or without a
  // query after it and refuses every other route.
  EXPECT_NE(app_->eval("main", "return location.hash").get<std::string>().rfind("#/login", 0),
            std::string::npos);
  // The certificate is refused during the TLS handshake, before any HTTP request is sent, so this
  // side of the server has nothing to log.
  EXPECT_TRUE(requests_since(since, "wrong").empty());
}

TEST_F(SignInProgram, TracedSignInAndSignOutLeaveNoSecretInTheConsoleLog) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Tracing is switched on before the form is sent, so that the sign-in itself falls under it.
  app_->eval("main", "localStorage.setItem('zelvo-debug-vexmo', '1'); return null;");
  const std::string password = peer_value("vexmo", "TOTP_PASS");
  const std::string user = peer_value("vexmo", "TOTP_USER");
  ASSERT_NO_FATAL_FAILURE(submit({peer_value("vexmo", "HTTP_URL"), user, password, "none"}));

  ASSERT_TRUE(app_->wait_true(
      "main", "return document.querySelector('.second-factor button.btn-primary') !== null",
      kWaitLimit))
      << console_log(*app_);
  app_->eval("main",
             "document.querySelector('.second-factor button.btn-primary').click(); return null;");
  ASSERT_TRUE(app_->wait_true(
      "main", "return document.querySelector('input.second-factor-code') !== null", kWaitLimit));
  // A TOTP code is valid for a short time only, so it is fetched once the input is there to take
  // it.
  const std::string code = control("totp?user=" + user)["code"].get<std::string>();
  // Dumped as a JSON string, the code keeps its leading zeros: "012345" stays six characters.
  app_->eval("main", "const code = " + json(code).dump() + R"JS(;
    const el = document.querySelector('input.second-factor-code');
    el.value = code;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return null;)JS");
  const std::string verify = "document.querySelector('form.second-factor-form button.btn-primary')";
  ASSERT_TRUE(app_->wait_true("main", "return !" + verify + ".disabled", kWaitLimit));
  app_->eval("main", verify + ".click(); return null;");
  ASSERT_TRUE(app_->wait_true("main", kOnMail, kWaitLimit)) << console_log(*app_);
  // Read while the session still exists, as the sign-out comes next. It must not be empty: `find`
  // reports an empty string at position 0 of any log, and the check below would fail for no
  // reason.
  const std::string session =
      app_->eval("main", "return " + store("auth") + ".session.urlID").get<std::string>();
  ASSERT_FALSE(session.empty());

  app_->eval("main", "await " + store("auth") + ".logout(); return null;");
  ASSERT_TRUE(app_->wait_true("main", "return location.hash.startsWith('#/login')", kWaitLimit));
  // Proof that the trace was written. Without a traced line, a log free of secrets would show
  // nothing.
  ASSERT_TRUE(wait_for_log(*app_, "[zelvo-debug]", kWaitLimit)) << console_log(*app_);

  const std::string log = console_log(*app_);
  for (const std::string& secret : {password, code, peer_value("vexmo", "TOTP_SECRET"), session}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SignInProgram, PersistentModeSignsInByItselfAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(submit({peer_value("vexmo", "HTTP_URL"), peer_value("vexmo", "USER"),
                                  peer_value("vexmo", "PASS"), "persistent"}));
  ASSERT_TRUE(app_->wait_true("main", kOnMail, kWaitLimit)) << console_log(*app_);

  // The same home, a new process and no submit(): reaching the mail view now depends on the
  // password kept by the first run.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(app_->wait_true("main", kOnMail, kWaitLimit)) << console_log(*app_);
  // the mail view shows while the sign-in runs: it ends in a session of its own
  EXPECT_TRUE(
      app_->wait_true("main", "return " + store("auth") + ".isLoggedIn === true", kWaitLimit))
      << console_log(*app_);

  // Signing out leaves the shared keyring as it was.
  app_->eval("main", "await " + store("auth") + ".logout(); return null;");
}

}  // namespace
}  // namespace zelvo::test
