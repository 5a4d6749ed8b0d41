// Standard IMAP accounts on Dovecot in the program's real page: accounts added through the real
// commands appear under "External" with their folder tree, mail saved with `doveadm save` reaches
// the page through the real IDLE watcher and raises notices, and after a restart the mail seen
// before raises none.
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
#include "support/dovecot_env.h"
#include "support/mail_seeding.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Saves one message from SENDER into the user's INBOX with Dovecot's own tool.
void doveadm_save(const std::string& user, const std::string& sender, const std::string& subject) {
  // The sender's display name matters: the tests look for notices titled with it. The subject also
  // forms the Message-ID, so it must differ between messages and hold no spaces, as in "old-one".
  const std::string message = "From: " + sender + " <" + "sender@example.org>\r\n" + "To: " + user +
                              "@example.org\r\nSubject: " + subject +
                              "\r\nDate: Mon, 05 Jan 2026 10:00:00 +0000\r\n"
                              "Message-ID: <" +
                              subject + "@example.org>\r\n\r\nHello\r\n";
  CommandResult r = run_command(
      {"doveadm", "-c", peer_value("dovecot", "CONF"), "save", "-u", user, "-m", "INBOX"}, message);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// A short notice titled TITLE is in the notification window.
std::string flash_titled(const std::string& title) {
  // Gives a complete script that returns a boolean, so it serves both wait_true() and a single
  // eval(). The title must match exactly, and persistent notices are left out.
  return "return [...document.querySelectorAll('.notify-item:not(.persistent) .notify-title')]"
         ".some((e) => e.textContent === " +
         json(title).dump() + ")";
}

// Fixture for one home folder that outlives the program: start() can run again on the same
// options_, so accounts and the seen-UID baseline carry over a restart. Tests call start() before
// add_account() and sign_in(), which both need app_.
class ImapAccountsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    trust_dovecot_ca();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ =
        fs::temp_directory_path() / ("zelvo-imap-page-" + name + "-" + std::to_string(::getpid()));
    // A baseline left here by an earlier run would keep the first INBOX change from being a first
    // look.
    fs::remove_all(home_);
    options_ = dovecot_program_options();
    options_.home = home_;
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(home_);
  }

  void start() {
    // The new program is built before the assignment destroys the old one, so a restart must reset
    // app_ first or two programs would share the home.
    app_ = std::make_unique<AppUnderTest>(options_);
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_->stderr_text();
  }

  std::string add_account(const std::string& name, const std::string& user) {
    return add_dovecot_account(*app_, name, user);
  }

  // Signs in through the form: the main layout mounts and the IMAP store starts.
  void sign_in() {
    ASSERT_TRUE(submit_login_form(*app_, kWaitLimit));
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
  }

  // The account's IDLE watcher holds a connection to Dovecot.
  static void wait_watching(const std::string& user) {
    // Tests wait for this before saving mail, so that the message arrives as a change while the
    // connection is already open.
    ASSERT_TRUE(
        until([&] { return connections_of(peer_value("dovecot", "CONF"), user) > 0; }, kWaitLimit));
  }

  // The seen-UID baseline file's entry of the account's INBOX, or null.
  json baseline_entry(const std::string& id) {
    const fs::path file = app_->data_dir() / "zelvo" / "Cache" / "__imap_seen_uids___cache.json";
    // The program may be writing the file during a poll. An empty file gives null, and parsing
    // without exceptions turns half-written JSON into a discarded value, also null, so the
    // caller's wait tries again.
    std::string text = read_file(file);
    if (text.empty()) return nullptr;
    json parsed = json::parse(text, nullptr, false);
    // The account id and the folder are joined by a NUL byte. It is built by count because the
    // literal "\0" would append nothing.
    const std::string key = id + std::string(1, '\0') + "INBOX";
    if (parsed.is_discarded() || !parsed.contains(key)) return nullptr;
    return parsed[key];
  }

  std::string log() { return console_log(*app_); }

  fs::path home_;
  AppOptions options_;
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(ImapAccountsProgram, AddedAccountsAppearWithTheirFolderTree) {
  const std::string work_user = own_user("page-tree-work");
  const std::string home_user = own_user("page-tree-home");
  start();
  const std::string work = add_account("Work", work_user);
  const std::string home = add_account("", home_user);
  ASSERT_FALSE(work.empty());
  ASSERT_FALSE(home.empty());
  // The subfolder is made before sign-in, so it is on the server before the page is asked for the
  // folder tree.
  json created = app_->invoke("main", "imap_create_mailbox",
                              {{"accountId", work}, {"path", "INBOX/Projects"}});
  ASSERT_EQ(created["ok"], true) << created;
  sign_in();

  const std::string entries =
      "return [...document.querySelectorAll('[data-test=\"external\"] [data-account]')]"
      ".map((e) => e.textContent.trim()).sort().join('|')";
  // The script ends in an expression, so a comparison can be appended to it. Each text is one
  // letter followed by the label: "W" and "Work" give "WWork", while the unnamed account shows its
  // address. Sorting makes the order fixed.
  ASSERT_TRUE(
      app_->wait_true("main", entries + " === 'T" + home_user + "@example.org|WWork'", kWaitLimit))
      << app_->eval("main", entries) << log();

  app_->eval("main",
             "document.querySelector('[data-account=\"" + work + "\"]').click(); return null;");
  ASSERT_TRUE(app_->wait_true(
      "main", "return document.querySelector('.mail-list-title')?.textContent === 'Work — INBOX'",
      kWaitLimit))
      << log();
  app_->eval("main",
             "document.querySelector('.mail-folder[data-path=\"INBOX\"] .mail-folder-toggle')"
             ".click(); return null;");
  const std::string tree =
      "return [...document.querySelectorAll('.imap-folders .mail-folder')]"
      ".map((e) => e.dataset.path + ':' + e.style.paddingLeft).join('|')";
  // The child is awaited only after INBOX is toggled open. Top folders have 8px of padding and
  // this one, a level deeper, 22px, so the padding proves the nesting.
  ASSERT_TRUE(app_->wait_true("main", tree + ".includes('INBOX/Projects:22px')", kWaitLimit))
      << app_->eval("main", tree);
  const std::string shown = app_->eval("main", tree).get<std::string>();
  for (const std::string top : {"INBOX:8px", "Sent:8px", "Trash:8px", "Drafts:8px"}) {
    EXPECT_NE(shown.find(top), std::string::npos) << shown;
  }
}

TEST_F(ImapAccountsProgram, SavedMailRaisesNoticesAndOldMailNoneAfterARestart) {
  const std::string user = own_user("page-idle");
  start();
  const std::string id = add_account("Idle", user);
  ASSERT_FALSE(id.empty());
  wait_watching(user);
  sign_in();
  ASSERT_TRUE(app_->wait_true(
      "main", "return !!document.querySelector('[data-account=\"" + id + "\"]')", kWaitLimit))
      << log();

  // The first change of the INBOX is only the first look: it is stored, nothing is notified.
  doveadm_save(user, "Old One", "old-one");
  // The second message must wait until UID 1 is stored. If both arrived before the first look,
  // both would go into the baseline and "Old Two" would raise no notice.
  ASSERT_TRUE(until([&] { return baseline_entry(id) == json::array({"1"}); }, kWaitLimit)) << log();
  doveadm_save(user, "Old Two", "old-two");
  ASSERT_TRUE(app_->wait_true("notify_center", flash_titled("Old Two"), kWaitLimit)) << log();
  // Both UIDs must be in the file before the program is stopped, or after the restart message 2
  // would count as new.
  ASSERT_TRUE(until([&] { return baseline_entry(id) == json::array({"1", "2"}); }, kWaitLimit));
  // Checked only after the later notice has appeared, so a missing "Old One" is not just a slow
  // one.
  EXPECT_FALSE(app_->eval("notify_center", flash_titled("Old One")).get<bool>());

  app_.reset();
  start();
  wait_watching(user);
  sign_in();
  ASSERT_TRUE(app_->wait_true(
      "main", "return !!document.querySelector('[data-account=\"" + id + "\"]')", kWaitLimit))
      << log();
  // This message gets UID 3, which the stored "1" and "2" do not hold, so it alone should raise a
  // notice. Its arrival also gives the program the occasion to wrongly announce the old two, which
  // the last checks rule out.
  doveadm_save(user, "New Three", "new-three");
  ASSERT_TRUE(app_->wait_true("notify_center", flash_titled("New Three"), kWaitLimit)) << log();
  ASSERT_TRUE(until(
      [&] {
        return baseline_entry(id) == json::array({"1", "2", "3"});
      },
      kWaitLimit));
  EXPECT_FALSE(app_->eval("notify_center", flash_titled("Old One")).get<bool>());
  EXPECT_FALSE(app_->eval("notify_center", flash_titled("Old Two")).get<bool>());
}

}  // namespace
}  // namespace zelvo::test
