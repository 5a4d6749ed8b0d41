// A file picked from disk in the composer of the program: the composer's "From computer" button
// opens the desktop's GTK file chooser, which the test answers as a user does (the path typed into
// its location field, then Enter), and the file's bytes reach the servers: the groupware server
// through its upload area, by the page's own request or, over HTTPS with a CA the web engine does
// not know, by the native proxy; and the SMTP server when a standard IMAP account on Dovecot sends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/own_smtp.h"
#include "e2e/web/signed_in_program.h"
#include "platform/codec/base64.h"
#include "support/dovecot_env.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr char kName[] = "Q3 report (final).bin";

// Bytes a text body could not carry (NUL, bytes above 0x7F that are no UTF-8, bare CR and LF, a
// line that looks like a form boundary), long enough to span several chunks of base64 encoding.
std::string file_bytes() {
  std::string bytes;
  for (int i = 0; i < 3 * 0x8000 + 77; ++i)
    bytes.push_back(static_cast<char>((i * 7 + i / 256) % 256));
  bytes += "\r\n------ZelvoFormBoundary\r\n--\r";
  return bytes;
}

// The decoded bytes of the base64 part named FILENAME in a MIME message, or nothing.
std::optional<std::string> attachment_bytes(std::string mime, const std::string& filename) {
  std::erase(mime, '\r');
  const size_t named = mime.find("filename=\"" + filename + "\"");
  if (named == std::string::npos) return std::nullopt;
  const size_t start = mime.find("\n\n", named);
  const size_t end = mime.find("\n--", start);
  if (start == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string base64;
  for (char c : mime.substr(start + 2, end - start - 2))
    if (c != '\n' && c != ' ') base64.push_back(c);
  auto decoded = platform::codec::base64_decode_any_text(base64);
  return decoded ? std::optional<std::string>(*decoded) : std::nullopt;
}

class AttachFromDiskProgram : public ::testing::Test {
 protected:
  // The file to pick, in a folder of the home.
  void SetUp() override {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << bytes_;
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_.stderr_text();
  }

  // Signs in to the groupware server at SERVER through the login form; waits for the INBOX.
  void sign_in(const std::string& server) {
    ASSERT_TRUE(submit_login_form(app_, kWaitLimit, server));
    ASSERT_TRUE(app_.wait_true("main", "return !!document.querySelector('[data-uid]')", kWaitLimit))
        << log();
  }

  std::string log() { return console_log(app_); }

  // A subject of this run alone: the server's Sent folder outlives the program.
  std::string subject(const std::string& text) const {
    return text + " " + std::to_string(app_.pid());
  }

  // Opens a composer from SENDER ("" for the server account, else "imap:<id>") to Bob.
  void compose(const std::string& sender, const std::string& subject) {
    app_.eval("main", "location.hash = '#/?compose=1'; return null;");
    ASSERT_TRUE(
        app_.wait_true("main", "return !!document.querySelector('.composer-subject')", kWaitLimit))
        << log();
    if (!sender.empty()) {
      const std::string option = "[data-field=\"from\"] option[value=\"" + sender + "\"]";
      ASSERT_TRUE(
          app_.wait_true("main", "return !!document.querySelector('" + option + "')", kWaitLimit))
          << log();
    }
    app_.eval("main", "const sender = " + json(sender).dump() +
                          "; const subjectText = " + json(subject).dump() + R"JS(;
      if (sender) {
        const from = document.querySelector('[data-field="from"]');
        from.value = sender;
        from.dispatchEvent(new Event('change', { bubbles: true }));
      }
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

  // Picks the file through the chooser that "From computer" opens; waits for its tile.
  void pick_from_computer() {
    app_.eval("main",
              "document.querySelector('.composer-foot button[title=\"From computer\"]').click();"
              "return null;");
    json answer;
    ASSERT_TRUE(until(
        [&] {
          answer = app_.request({{"op", "file_chooser"}, {"path", file_.string()}});
          return answer.value("ok", false);
        },
        kWaitLimit))
        << answer.dump();
    ASSERT_TRUE(app_.wait_true("main",
                               "return [...document.querySelectorAll('.composer-attachment-name')]"
                               ".some((e) => e.textContent === " +
                                   json(kName).dump() + ")",
                               kWaitLimit))
        << log();
  }

  // Clicks Send; waits until the composer has closed or shows an error, and answers the error.
  std::string send() {
    app_.eval("main",
              "document.querySelector('.composer-foot .btn-primary').click(); return null;");
    EXPECT_TRUE(app_.wait_true("main",
                               "return !document.querySelector('.composer') || "
                               "!!document.querySelector('.composer-error')",
                               kWaitLimit))
        << log();
    return app_.eval("main", "return document.querySelector('.composer-error')?.textContent ?? ''")
        .get<std::string>();
  }

  // The test server's requests since SINCE whose path holds PATH.
  static json requests_to(long since, const std::string& path) {
    json out = json::array();
    for (const json& e : control("log?since=" + std::to_string(since)))
      if (e.value("path", "").find(path) != std::string::npos) out.push_back(e);
    return out;
  }

  // The MIME text of the message with SUBJECT in the server user's Sent folder, or "".
  static std::string filed_in_sent(const std::string& subject) {
    const json state =
        control("mail/state?user=" + peer_value("vexmo", "USER") + "&mailbox=Sent%20Items");
    for (const json& m : state.value("messages", json::array()))
      if (m.value("subject", "") == subject) return m.value("mime", "");
    return "";
  }

  AppUnderTest app_{dovecot_program_options()};
  const std::string bytes_ = file_bytes();
  const fs::path file_ = app_.home() / "Documents" / kName;
};

TEST_F(AttachFromDiskProgram, APickedFileIsUploadedToTheServerAndSent) {
  ASSERT_NO_FATAL_FAILURE(sign_in(peer_value("vexmo", "HTTP_URL")));
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(compose("", subject("Report from disk")));
  ASSERT_NO_FATAL_FAILURE(pick_from_computer());
  ASSERT_EQ(send(), "") << log();

  const json uploads = requests_to(since, "/UPLOAD/");
  ASSERT_EQ(uploads.size(), 1u) << uploads.dump();
  EXPECT_EQ(uploads[0]["method"], "POST");
  EXPECT_EQ(uploads[0]["status"], 200);
  EXPECT_EQ(uploads[0]["origin"], "ostrane://localhost") << "the page's own request";
  const std::string mime = filed_in_sent(subject("Report from disk"));
  ASSERT_FALSE(mime.empty()) << "no copy in Sent Items";
  EXPECT_EQ(attachment_bytes(mime, kName), bytes_) << mime.substr(0, 2000);
}

TEST_F(AttachFromDiskProgram, OverHttpsTheNativeProxyCarriesTheUpload) {
  // The web engine does not trust the test CA, as it does not trust a server's own CA: the page's
  // requests fail and the transport carries them through the proxy command, which does. The
  // upload must take the same road; nothing of the page's own reaches the server.
  ASSERT_NO_FATAL_FAILURE(sign_in(peer_value("vexmo", "HTTPS_URL")));
  ASSERT_TRUE(wait_for_log(app_, "[OstraneTransport] direct fetch failed", kWaitLimit)) << log();
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(compose("", subject("Report through the proxy")));
  ASSERT_NO_FATAL_FAILURE(pick_from_computer());
  ASSERT_EQ(send(), "") << log();

  const json uploads = requests_to(since, "/UPLOAD/");
  ASSERT_EQ(uploads.size(), 1u) << uploads.dump();
  EXPECT_EQ(uploads[0]["server"], "https");
  EXPECT_EQ(uploads[0]["status"], 200);
  EXPECT_EQ(uploads[0]["userAgent"], "ZelvoDesktop/2.0") << "the proxy's request";
  EXPECT_TRUE(uploads[0]["origin"].is_null());
  const std::string mime = filed_in_sent(subject("Report through the proxy"));
  ASSERT_FALSE(mime.empty()) << "no copy in Sent Items";
  EXPECT_EQ(attachment_bytes(mime, kName), bytes_) << mime.substr(0, 2000);
}

TEST_F(AttachFromDiskProgram, APickedFileIsReadAndSentFromAnImapAccount) {
  const std::string user = own_user("web-attach-imap");
  OwnSmtp smtp(app_.home() / "smtp", user, peer_value("dovecot", "ANY_USER_PASS"));
  ASSERT_TRUE(smtp.ready(kWaitLimit)) << smtp.log();
  json config = {{"name", "Work"},           {"email", user + "@example.org"},
                 {"imap_host", "127.0.0.1"}, {"imap_port", dovecot_port()},
                 {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")},
                 {"smtp_host", "127.0.0.1"}, {"smtp_port", smtp.port()}};
  const json added = app_.invoke("main", "imap_add_account", {{"config", config}});
  ASSERT_EQ(added["ok"], true) << added;
  const std::string account = added["value"].value("id", "");
  ASSERT_NO_FATAL_FAILURE(sign_in(peer_value("vexmo", "HTTP_URL")));

  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(compose("imap:" + account, "Report over SMTP"));
  ASSERT_NO_FATAL_FAILURE(pick_from_computer());
  ASSERT_EQ(send(), "") << log();

  const std::string sent = smtp.received("Report over SMTP");
  ASSERT_FALSE(sent.empty()) << smtp.log();
  EXPECT_EQ(attachment_bytes(sent, kName), bytes_) << sent.substr(0, 2000);
  EXPECT_EQ(requests_to(since, "/UPLOAD/").size(), 0u) << "the IMAP path uploads nothing";
}

}  // namespace
}  // namespace zelvo::test
