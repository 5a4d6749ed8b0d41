// The composer of the program with a standard account on Dovecot: an attachment copied from a
// server message is staged by the real blob commands, pasted into a composer whose sender is the
// IMAP account, and saved as a draft there through the real imap_save_draft; a message sent from
// that account through the real imap_send_message reaches an SMTP server and its Sent folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/own_smtp.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/dovecot_env.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Drives the composer by script and then checks what arrived outside the page: a draft read back
// from Dovecot, or the raw message an SMTP server took in. The program is started as a field of
// the fixture, and SetUp signs in before a test adds its IMAP account and calls compose_from,
// which needs that account's id. The constant below is the attachment's content; it goes out in
// base64 inside a delivered message and is compared in base64 again when the draft's attachment is
// fetched.
constexpr char kPdf[] = "%PDF-1.4 staged through the blob cache";

AppOptions program_options() {
  AppOptions options;
  options.program = web_program();
  // The certificate variable points OpenSSL's usual lookup at the test CA, which signs for the
  // Dovecot server used here.
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
                 {"SSL_CERT_FILE", peer_value("dovecot", "CA_FILE")}};
  return options;
}

// Turns each three bytes into four characters and pads the rest with '='. The PDF text has 38
// bytes: twelve full groups give 48 characters, the two bytes left over give three more and one
// '=', 52 in all.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size, since size - 2 would wrap around to a huge number for inputs shorter
  // than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise be widened as
    // a negative number and spoil its neighbours' bits.
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  // One or two bytes are left. A single "a" gives "YQ==": two characters carry its eight bits, and
  // both remaining places are padding.
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Delivers a message with a PDF attachment to the server user's INBOX; answers its uid.
std::string deliver_with_attachment() {
  // The multipart body has a text part and the PDF part, both set off by the boundary b1; the
  // closing line with two more hyphens ends the message.
  const std::string mime =
      "From: Dana Diaz <dana@example.test>\r\nTo: alice@example.test\r\n"
      "Subject: Report attached\r\nMessage-ID: <compose-e2e@example.test>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nSee the report.\r\n--b1\r\n"
      "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
      "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      base64(kPdf) + "\r\n--b1--\r\n";
  const json body = {{"user", peer_value("vexmo", "USER")},
                     {"mailbox", "INBOX"},
                     {"messages", {{{"mime", mime}}}}};
  // The JSON goes to curl on standard input, which "@-" reads. With --fail an HTTP error status
  // becomes a non-zero exit code, so the check below notices it.
  CommandResult r = run_command(
      {"curl", "-sS", "--fail", "-X", "POST", "-H", "Content-Type: application/json",
       "--data-binary", "@-", peer_value("vexmo", "CONTROL_URL") + "/control/mail/deliver"},
      body.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Returns before parsing, as there may be no JSON to parse; the empty uid then stops the test at
  // its own assertion. EXPECT is used above because ASSERT can't stand in a function that returns
  // a value.
  if (r.exit_code != 0) return "";
  return std::to_string(json::parse(r.out)["uids"][0].get<long long>());
}

class ComposeProgram : public ::testing::Test {
 protected:
  // Signed in to the groupware server through the login form, the INBOX listed.
  void SetUp() override {
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_.stderr_text();
    ASSERT_TRUE(submit_login_form(app_, kWaitLimit));
    ASSERT_TRUE(app_.wait_true("main", "return !!document.querySelector('[data-uid]')", kWaitLimit))
        << log();
  }

  std::string log() { return console_log(app_); }

  // Staged blobs of this run (the program's temporary folder is its own).
  size_t staged_files() {
    const fs::path dir = app_.tmp_dir() / "zelvo" / "clipboard";
    std::error_code ec;
    // The folder may not exist until something is staged; that counts as zero files, so a caller
    // can poll from the start.
    if (!fs::is_directory(dir, ec)) return 0;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  // The program's answer to a command, failing the test on an error.
  json command(const std::string& name, const json& args) {
    // An error is recorded without ending the test. An answer without a value gives null, and the
    // loops over mailboxes and messages below run zero times on that.
    json r = app_.invoke("main", name, args);
    EXPECT_TRUE(r.value("ok", false)) << name << ": " << r.dump();
    return r.value("value", json());
  }

  // An IMAP account of USER on Dovecot, sending through SMTP_PORT when given; answers its id.
  std::string add_account(const std::string& user, int smtp_port) {
    json config = {
        {"name", "Work"},           {"email", user + "@example.org"},
        {"imap_host", "127.0.0.1"}, {"imap_port", dovecot_port()},
        {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")}};
    // Port 0 stands for an account without SMTP: the two keys are left out altogether, which is
    // enough for a test that just saves a draft.
    if (smtp_port != 0) {
      config["smtp_host"] = "127.0.0.1";
      config["smtp_port"] = smtp_port;
    }
    return command("imap_add_account", {{"config", config}}).value("id", "");
  }

  // Opens a composer, chooses the IMAP account as sender and fills To and the subject.
  void compose_from(const std::string& account, const std::string& subject) {
    app_.eval("main", "location.hash = '#/?compose=1'; return null;");
    // The sender list must already offer the account, because setting a select to a value that has
    // no option leaves nothing selected.
    const std::string option = "[data-field=\"from\"] option[value=\"imap:" + account + "\"]";
    ASSERT_TRUE(
        app_.wait_true("main", "return !!document.querySelector('" + option + "')", kWaitLimit))
        << log();
    // The values are inserted as JSON strings, so quotes in them can't break the script. Setting a
    // field from script fires no event, hence the change and input events sent by hand; Enter then
    // turns the typed text into a recipient. The closing wait for an animation frame gives the
    // page time to take the changes in before the caller goes on.
    app_.eval("main", "const account = " + json("imap:" + account).dump() +
                          "; const subjectText = " + json(subject).dump() + R"JS(;
      const from = document.querySelector('[data-field="from"]');
      from.value = account;
      from.dispatchEvent(new Event('change', { bubbles: true }));
      const to = document.querySelector('.composer .recipient-field input');
      to.value = 'Bob Brown <bob@example.org>';
      to.dispatchEvent(new Event('input', { bubbles: true }));
      to.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      const subject = document.querySelector('.composer-subject');
      subject.value = subjectText;
      subject.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise(requestAnimationFrame);
      return null;
    )JS");
  }

  // Built anew for each test, before SetUp runs, so one test's accounts and staged files are not
  // seen by the other.
  AppUnderTest app_{program_options()};
};

TEST_F(ComposeProgram, AStagedAttachmentGoesIntoAnImapDraft) {
  const std::string user = own_user("web-compose-draft");
  const std::string account = add_account(user, 0);
  ASSERT_FALSE(account.empty());

  // copy the attachment of a server message: fetched and staged by the native commands
  const std::string uid = deliver_with_attachment();
  ASSERT_FALSE(uid.empty());
  const std::string row = "[data-uid=\"" + uid + "\"]";
  ASSERT_TRUE(app_.wait_true("main", "return !!document.querySelector('" + row + "')", kWaitLimit))
      << log();
  app_.eval("main", "document.querySelector('" + row + "').click(); return null;");
  ASSERT_TRUE(app_.wait_true(
      "main", "return !!document.querySelector('.mail-attachment button[title]')", kWaitLimit))
      << log();
  app_.eval("main",
            "document.querySelector('.mail-attachment button[title]').click(); return null;");
  // Pasting before the file is staged would find nothing to paste. Exactly one file also shows
  // that the single click staged it once.
  ASSERT_TRUE(until([&] { return staged_files() == 1; }, kWaitLimit)) << log();

  // a composer from the IMAP account, the staged item pasted, saved as a draft
  compose_from(account, "Draft with the report");
  app_.eval("main",
            "document.querySelector('[data-action=\"paste-attachments\"]').click(); return null;");
  ASSERT_TRUE(app_.wait_true("main",
                             "return [...document.querySelectorAll('.composer-attachment-name')]"
                             ".some((e) => e.textContent === 'report.pdf')",
                             kWaitLimit))
      << log();
  app_.eval("main", "document.querySelector('[data-action=\"save-draft\"]').click(); return null;");
  ASSERT_TRUE(app_.wait_true(
      "main", "return !!document.querySelector('.composer-status[data-status=\"saved\"]')",
      kWaitLimit))
      << app_.eval("main", "return document.querySelector('.composer-status')?.textContent")
      << log();

  // the draft on Dovecot carries the recipient and the staged bytes
  json found;
  // Goes through the account's mailboxes instead of assuming a name for the drafts folder; the
  // subject picks out the message. The full message is then fetched, since recipients and
  // attachments are checked below.
  for (const auto& box : command("imap_list_mailboxes", {{"accountId", account}})) {
    const std::string path = box.value("path", "");
    for (const auto& m : command("imap_list_messages",
                                 {{"accountId", account}, {"mailbox", path}, {"limit", 10}})) {
      if (m.value("subject", "") == "Draft with the report") {
        found = command("imap_get_message",
                        {{"accountId", account}, {"mailbox", path}, {"uid", m["uid"]}});
      }
    }
  }
  // Still null, and so not an object, when no mailbox held the subject.
  ASSERT_TRUE(found.is_object()) << "no draft on the server";
  // The composer was given name and address in one string; the draft must carry them as separate
  // fields.
  EXPECT_EQ(found["to"][0]["email"], "bob@example.org");
  EXPECT_EQ(found["to"][0]["name"], "Bob Brown");
  ASSERT_EQ(found["attachments"].size(), 1u) << found.dump();
  const json part = found["attachments"][0];
  EXPECT_EQ(part["filename"], "report.pdf");
  // The attachment is addressed by mailbox, message uid and the part id just read from the
  // message, so this reads the bytes stored on Dovecot and not the staged file.
  const json bytes = command("imap_get_attachment", {{"accountId", account},
                                                     {"mailbox", found["mailbox"]},
                                                     {"uid", found["uid"]},
                                                     {"partId", part["id"]}});
  EXPECT_EQ(bytes["data_base64"], base64(kPdf));
}

TEST_F(ComposeProgram, AMessageSentFromAnImapAccountReachesSmtpAndItsSentFolder) {
  const std::string user = own_user("web-compose-send");
  // The SMTP server has to be up first, because its port goes into the account's settings.
  OwnSmtp smtp(app_.home() / "smtp", user, peer_value("dovecot", "ANY_USER_PASS"));
  ASSERT_TRUE(smtp.ready(kWaitLimit)) << smtp.log();
  const std::string account = add_account(user, smtp.port());
  ASSERT_FALSE(account.empty());

  compose_from(account, "Sent from the composer");
  // The text is inserted as an editing command at the focused caret, which raises input events
  // like typing does; changing the element's text directly would raise none. The frame passes
  // before the click on send.
  app_.eval("main", R"JS(
    const editor = document.querySelector('.composer .rich-editor-content');
    editor.focus();
    document.execCommand('insertText', false, 'Body through SMTP');
    await new Promise(requestAnimationFrame);
    document.querySelector('.composer-foot .btn-primary').click();
    return null;
  )JS");
  // Waits for either outcome, the composer closing or an error showing, so a refused send ends the
  // wait at once. The next assertion tells the two apart and prints the error's text.
  ASSERT_TRUE(app_.wait_true("main",
                             "return !document.querySelector('.composer') || "
                             "!!document.querySelector('.composer-error')",
                             kWaitLimit))
      << log();
  ASSERT_EQ(
      app_.eval("main", "return document.querySelector('.composer-error')?.textContent ?? ''"), "")
      << log();

  const std::string sent = smtp.received("Sent from the composer");
  ASSERT_FALSE(sent.empty()) << smtp.log();
  // The raw message must name the recipient and the account's own address and carry the typed
  // body, with an HTML part among its content.
  EXPECT_NE(sent.find("bob@example.org"), std::string::npos) << sent;
  EXPECT_NE(sent.find(user + "@example.org"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Body through SMTP"), std::string::npos) << sent;
  EXPECT_NE(sent.find("text/html"), std::string::npos) << sent;

  bool copied = false;
  for (const auto& box : command("imap_list_mailboxes", {{"accountId", account}})) {
    const std::string path = box.value("path", "");
    for (const auto& m : command("imap_list_messages",
                                 {{"accountId", account}, {"mailbox", path}, {"limit", 10}})) {
      // Once true it stays true, so later messages can't undo a match. A copy in whichever mailbox
      // of the account satisfies the check.
      copied = copied || m.value("subject", "") == "Sent from the composer";
    }
  }
  EXPECT_TRUE(copied) << "no copy in a Sent folder";
}

}  // namespace
}  // namespace zelvo::test
