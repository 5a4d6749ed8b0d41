// Cleaning jobs of a standard IMAP account on Dovecot in the program: a job's preview and its run
// through the program's real IMAP commands, and a live run on new mail that Dovecot's own tool
// saves, reaching the page through the real IDLE watcher, moved by the job and announced by its
// notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Checks cleaning jobs from both ends: mail is put into Dovecot directly, and the result is read
// back through the program's own listing command. The fixture holds a private home folder and the
// program, which a test starts itself with start() before it adds accounts. One test calls the
// page's cleaning module through a driver script; the other stores a job as a server preference,
// signs in and lets arriving mail set it off. That preference belongs to a server user shared
// between runs, so TearDown removes it again.
constexpr const char* kJobsPref = "DerazCleaningJobs";

// A file that can't be opened gives an empty string, not an error; baseline_entry and call_driver
// both build on that.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Saves one message into the user's MAILBOX with Dovecot's own tool.
void doveadm_save(const std::string& user, const std::string& mailbox, const std::string& sender,
                  const std::string& subject, const std::string& body) {
  // The Message-ID comes from a hash of user and subject, so messages with different subjects get
  // different ids, while saving the same subject twice for one user repeats the id. The empty line
  // before the body ends the headers.
  const std::string message = "From: " + sender + "\r\nTo: " + user +
                              "@example.org\r\nSubject: " + subject +
                              "\r\nDate: Mon, 05 Jan 2026 10:00:00 +0000\r\n"
                              "Message-ID: <" +
                              std::to_string(std::hash<std::string>{}(user + subject)) +
                              "@example.org>\r\n\r\n" + body + "\r\n";
  CommandResult r = run_command(
      {"doveadm", "-c", peer_value("dovecot", "CONF"), "save", "-u", user, "-m", mailbox}, message);
  // A fatal assertion in a helper leaves just the helper; the calling test carries on and fails at
  // its own later checks.
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Sets (or, with a null value, removes) one of the test server user's preferences.
void set_server_pref(const std::string& node, const json& value) {
  json spec = {{"user", peer_value("vexmo", "USER")}, {"node", node}};
  // Leaving the key out is what asks for removal; a null value is not sent.
  if (!value.is_null()) spec["value"] = value;
  control("prefs", spec);
}

class CleaningJobsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    trust_dovecot_ca();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = fs::temp_directory_path() /
            ("zelvo-cleaning-page-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    options_ = dovecot_program_options();
    options_.home = home_;
  }
  // The program goes before its home folder, so that it is not still using files that are being
  // deleted. The preference is reset first, and just when the test has set it.
  void TearDown() override {
    if (pref_set_) set_server_pref(kJobsPref, nullptr);
    app_.reset();
    fs::remove_all(home_);
  }

  // Not part of SetUp: a test calls it after choosing its user. Until then app_ is null, which
  // log() allows for.
  void start() {
    app_ = std::make_unique<AppUnderTest>(options_);
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_->stderr_text();
  }

  std::string add_account(const std::string& name, const std::string& user) {
    return add_dovecot_account(*app_, name, user);
  }

  void create_mailbox(const std::string& id, const std::string& path) {
    json created = app_->invoke("main", "imap_create_mailbox", {{"accountId", id}, {"path", path}});
    ASSERT_EQ(created["ok"], true) << created;
  }

  // The messages of MAILBOX through the real command: "subject" or "subject (Seen)", sorted.
  std::vector<std::string> listed(const std::string& id, const std::string& mailbox) {
    json r = app_->invoke("main", "imap_list_messages",
                          {{"accountId", id}, {"mailbox", mailbox}, {"limit", 1000}});
    EXPECT_EQ(r["ok"], true) << r;
    std::vector<std::string> out;
    if (r["ok"] != true) return out;
    for (const json& m : r["value"]) {
      // The flags come back by value; binding them to a const reference keeps them alive for the
      // search below.
      const auto& flags = m.value("flags", json::array());
      const bool seen = std::find(flags.begin(), flags.end(), "Seen") != flags.end();
      out.push_back(m.value("subject", "") + (seen ? " (Seen)" : ""));
    }
    // Sorting makes the result independent of the server's order, so tests can compare it with a
    // fixed list, such as "Lunch plans" before "Weekly digest 1".
    std::sort(out.begin(), out.end());
    return out;
  }

  // Loads the cleaning module into the main page and calls one of its entries with JOB.
  json call_driver(const std::string& entry, const json& job) {
    // Static, so the driver is read from disk once per test process, though its text is sent to
    // the page again with each call. The job is pasted in as JSON, which is also a valid
    // JavaScript literal.
    static const std::string script =
        read_text(fs::path(std::getenv("ZELVO_BINARY_DIR")) / "tests/web/cleaning-driver.js");
    EXPECT_FALSE(script.empty());
    return app_->eval("main", script + "\nreturn await window.__cleaningDriver." + entry + "(" +
                                  job.dump() + ");");
  }

  void sign_in() {
    ASSERT_TRUE(submit_login_form(*app_, kWaitLimit));
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
  }

  // The seen-UID baseline file's entry of the account's INBOX, or null.
  json baseline_entry(const std::string& id) {
    const fs::path file = app_->data_dir() / "zelvo" / "Cache" / "__imap_seen_uids___cache.json";
    // Parsing without exceptions turns a missing or half-written file into a discarded value, and
    // so into null; the caller can simply poll until the entry appears.
    json parsed = json::parse(read_text(file), nullptr, false);
    // The key joins account id and mailbox with a NUL byte. It is built with a count because a
    // plain "\0" literal would be taken as an empty C string and the byte would be lost.
    const std::string key = id + std::string(1, '\0') + "INBOX";
    if (parsed.is_discarded() || !parsed.contains(key)) return nullptr;
    return parsed[key];
  }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  fs::path home_;
  AppOptions options_;
  std::unique_ptr<AppUnderTest> app_;
  bool pref_set_ = false;
};

TEST_F(CleaningJobsProgram, PreviewMovesNothingAndTheRunMovesEveryMatch) {
  const std::string user = own_user("clean-on-demand");
  start();
  const std::string id = add_account("Clean", user);
  ASSERT_FALSE(id.empty());
  create_mailbox(id, "Lists");
  create_mailbox(id, "Newsletters");
  doveadm_save(user, "INBOX", "News <news@shop.example>", "Weekly digest 1",
               "Click to unsubscribe");
  doveadm_save(user, "INBOX", "News <news@shop.example>", "Weekly digest 2", "Unsubscribe here");
  doveadm_save(user, "INBOX", "Ann <ann@example.org>", "Lunch plans", "Noon?");
  doveadm_save(user, "Lists", "List <list@lists.example>", "Weekly digest 3", "To unsubscribe...");
  // This message matches the keyword but already lies in the target folder, so it must count
  // neither in the preview nor in the run: the total is 2 + 1 + 0 = 3.
  doveadm_save(user, "Newsletters", "News <news@shop.example>", "Old digest", "unsubscribe");

  // The body is only in the fetched message: reading it must not leave the mail read.
  const json job = {{"name", "Digests"},
                    {"accountId", id},
                    {"sourceFolders", {"INBOX", "Lists", "Newsletters"}},
                    {"fields", {"body"}},
                    {"keywords", {"UNSUBSCRIBE"}},
                    {"targetFolder", "Newsletters"},
                    {"lookbackDays", 0}};
  const json preview = call_driver("preview", job);
  EXPECT_EQ(preview["total"], 3) << preview << log();
  EXPECT_EQ(preview["perFolder"], json({{"INBOX", 2}, {"Lists", 1}, {"Newsletters", 0}}));
  std::vector<std::string> sample;
  for (const json& m : preview["sample"]) sample.push_back(m.value("subject", ""));
  std::sort(sample.begin(), sample.end());
  EXPECT_EQ(sample,
            (std::vector<std::string>{"Weekly digest 1", "Weekly digest 2", "Weekly digest 3"}));
  // Besides the unchanged contents this checks the flags: a message marked as read would show up
  // with " (Seen)" after its subject.
  EXPECT_EQ(listed(id, "INBOX"),
            (std::vector<std::string>{"Lunch plans", "Weekly digest 1", "Weekly digest 2"}));
  EXPECT_EQ(listed(id, "Lists"), (std::vector<std::string>{"Weekly digest 3"}));

  const json run = call_driver("run", job);
  EXPECT_EQ(run["moved"], 3) << run << log();
  EXPECT_EQ(listed(id, "INBOX"), (std::vector<std::string>{"Lunch plans"}));
  EXPECT_TRUE(listed(id, "Lists").empty());
  // One message that was there before and the three moved ones; a second copy of any of them would
  // make the list longer.
  EXPECT_EQ(listed(id, "Newsletters"),
            (std::vector<std::string>{"Old digest", "Weekly digest 1", "Weekly digest 2",
                                      "Weekly digest 3"}));
}

TEST_F(CleaningJobsProgram, NewMailIsMovedOnArrivalAndTheMoveIsAnnounced) {
  const std::string user = own_user("clean-live");
  start();
  const std::string id = add_account("Shop", user);
  ASSERT_FALSE(id.empty());
  create_mailbox(id, "Receipts");
  const json jobs = json::array({{{"id", "cj_receipts"},
                                  {"name", "Receipts"},
                                  {"enabled", true},
                                  {"accountId", id},
                                  {"sourceFolders", {"INBOX"}},
                                  {"fields", {"subject", "from"}},
                                  {"keywords", {"receipt"}},
                                  {"mode", "any"},
                                  {"targetFolder", "Receipts"},
                                  {"lookbackDays", 20}}});
  // The CDATA section lets the JSON pass through XML without escaping. The job is stored before
  // sign_in, so it is already on the server when the page logs in.
  set_server_pref(kJobsPref, "<![CDATA[" + jobs.dump() + "]]>");
  pref_set_ = true;
  sign_in();
  ASSERT_TRUE(app_->wait_true(
      "main", "return !!document.querySelector('[data-account=\"" + id + "\"]')", kWaitLimit))
      << log();
  // Mail is saved once Dovecot reports a connection of this user.
  ASSERT_TRUE(
      until([&] { return connections_of(peer_value("dovecot", "CONF"), user) > 0; }, kWaitLimit));

  // The first look at the INBOX only stores its UIDs; the next arrival is new.
  doveadm_save(user, "INBOX", "Ann <ann@example.org>", "Hello", "Hi");
  // The new mailbox gives its first message UID 1, kept as text. Had the second message been saved
  // before this baseline was written, it could have been stored as already known and left where it
  // was.
  ASSERT_TRUE(until([&] { return baseline_entry(id) == json::array({"1"}); }, kWaitLimit)) << log();
  doveadm_save(user, "INBOX", "Shop <orders@shop.example>", "Your receipt 7731", "Paid");

  // Title and body must match within the same notice, so two unrelated notices can't satisfy the
  // check together. It is evaluated in the notice window, not in the main page.
  const std::string notice =
      "return [...document.querySelectorAll('.notify-item.persistent')].some((e) => "
      "e.querySelector('.notify-title')?.textContent === '🧹 Receipts' && "
      "e.querySelector('.notify-body')?.textContent === 'Moved 1 message from INBOX → Receipts')";
  ASSERT_TRUE(app_->wait_true("notify_center", notice, kWaitLimit)) << log();
  EXPECT_EQ(listed(id, "Receipts"), (std::vector<std::string>{"Your receipt 7731"}));
  EXPECT_EQ(listed(id, "INBOX"), (std::vector<std::string>{"Hello"}));
  // A console line tagged [Cleaning] fails the test even when the mail was moved as expected.
  EXPECT_EQ(log().find("[Cleaning]"), std::string::npos) << log();
}

}  // namespace
}  // namespace zelvo::test
