// The mail view of the program against the groupware test server, with stand-ins for the desktop's
// launchers first on PATH: a link clicked in the message frame reaches the launcher through the
// real open_url, and an attachment opened a second time comes from the attachment cache through
// the real save_to_temp_and_open.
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
#include "integration/files/stub_programs.h"
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

json control(const std::string& name, const json& body) {
  CommandResult r =
      run_command({"curl", "-sS", "--fail", "-X", "POST", "-H", "Content-Type: application/json",
                   "--data-binary", "@-", peer_value("vexmo", "CONTROL_URL") + "/control/" + name},
                  body.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

// How many times the server was asked for a part of message `uid`.
size_t part_requests(const std::string& uid) {
  CommandResult r =
      run_command({"curl", "-sS", "--fail", peer_value("vexmo", "CONTROL_URL") + "/control/log"});
  size_t n = 0;
  for (const json& entry : json::parse(r.out)) {
    const std::string path = entry.value("path", "");
    if (path.find("-MM-1/" + uid + "-") != std::string::npos) n += 1;
  }
  return n;
}

fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() /
                 (name + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

class MailViewProgram : public ::testing::Test {
 protected:
  static AppOptions options(const fs::path& stubs, const fs::path& temp) {
    AppOptions o;
    o.program = web_program();
    const char* path = std::getenv("PATH");
    o.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
             {"PATH", stubs.string() + ":" + (path ? path : "/usr/bin:/bin")},
             {"TMPDIR", temp.string()}};
    return o;
  }

  MailViewProgram() {
    for (const char* launcher : {"xdg-open", "gio", "gnome-open", "kde-open"})
      stubs_.add(launcher, 0);
  }

  // Signed in through the login form, with the mail view's INBOX listed.
  void SetUp() override {
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_.stderr_text();
    ASSERT_TRUE(submit_login_form(app_, kWaitLimit));
    ASSERT_TRUE(
        until([&] { return log().find("[Mail] login sync") != std::string::npos; }, kWaitLimit))
        << log();
  }

  // Opens the message whose subject is `subject` once it is listed.
  void open_message(const std::string& subject) {
    const std::string row =
        "[...document.querySelectorAll('.mail-row')].find((r) => "
        "r.textContent.includes(" +
        json(subject).dump() + "))";
    ASSERT_TRUE(app_.wait_true("main", "return !!" + row, kWaitLimit)) << log();
    app_.eval("main", row + ".click(); return null;");
    ASSERT_TRUE(app_.wait_true("main",
                               "return document.querySelector('.mail-reader-subject')?.textContent"
                               " === " +
                                   json(subject).dump(),
                               kWaitLimit))
        << log();
  }

  std::string log() { return console_log(app_); }

  fs::path stub_dir_ = fresh_dir("zelvo-launchers");
  fs::path temp_ = fresh_dir("zelvo-tmp");
  StubPrograms stubs_{stub_dir_.string()};
  AppUnderTest app_{options(stub_dir_, temp_)};
};

TEST_F(MailViewProgram, ALinkInTheMessageReachesTheLauncher) {
  control("mail/special", {{"user", peer_value("vexmo", "USER")}, {"kinds", {"hostile"}}});
  open_message("Hostile");
  const std::string frame = "document.querySelector('iframe.message-frame')?.contentDocument";
  ASSERT_TRUE(app_.wait_true(
      "main",
      "return " + frame + "?.querySelector('#web')?.getAttribute('target') === 'zelvo-link'",
      kWaitLimit));
  // a mark on the shown document: a reload of the message (fetching its content again) loses it
  app_.eval("main",
            "document.querySelector('iframe.message-frame').contentDocument.body.dataset.kept = "
            "'yes'; return null;");
  app_.eval("main", frame + ".querySelector('#js').click(); " + frame +
                        ".querySelector('#web').click(); return null;");
  const auto calls = stubs_.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u) << log();
  EXPECT_EQ(calls[0], "xdg-open [https://example.org/report]");
  EXPECT_EQ(app_.eval("main", "return window.__ran ?? null;"), json(nullptr));
  // the same link again opens again, and the message was never shown anew
  app_.eval("main", frame + ".querySelector('#web').click(); return null;");
  EXPECT_EQ(stubs_.wait_for_calls(2).size(), 2u) << log();
  EXPECT_EQ(app_.eval("main", "return " + frame + ".body.dataset.kept ?? null;"), json("yes"));
}

TEST_F(MailViewProgram, AnAttachmentOpenedAgainComesFromTheCache) {
  const json seeded =
      control("mail/special", {{"user", peer_value("vexmo", "USER")}, {"kinds", {"attachment"}}});
  const std::string uid = std::to_string(seeded["uids"][0].get<long long>());
  open_message("With a file");
  ASSERT_TRUE(app_.wait_true(
      "main", "return !!document.querySelector('.mail-attachment-open[data-part]')", kWaitLimit))
      << log();
  const std::string open =
      "document.querySelector('.mail-attachment-open[data-part]').click(); return null;";
  const fs::path viewed = temp_ / "zelvo" / "ViewFiles" / "report.txt";

  app_.eval("main", open);
  auto calls = stubs_.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u) << log();
  EXPECT_EQ(calls[0], "xdg-open [" + viewed.string() + "]");
  // downloaded and opened, then fetched once more for the attachment cache
  ASSERT_TRUE(until([&] { return part_requests(uid) == 2; }, kWaitLimit)) << log();

  fs::remove(viewed);
  app_.eval("main", open);
  calls = stubs_.wait_for_calls(2);
  ASSERT_EQ(calls.size(), 2u) << log();
  EXPECT_EQ(calls[1], "xdg-open [" + viewed.string() + "]");
  EXPECT_EQ(read_file(viewed), "report body");
  EXPECT_EQ(part_requests(uid), 2u);
}

}  // namespace
}  // namespace zelvo::test
