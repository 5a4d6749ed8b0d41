// Attachment URLs: how a path names account, mailbox, message, part and file name, the content
// type of the answer, and what the handler answers and logs for good and bad requests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/attachment_scheme.h"
#include "app/attachment_uri.h"
#include "core/app_log.h"
#include "support/fake_backends.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;
using app::attachment_content_type;
using app::parse_attachment_uri;

struct UriCase {
  std::string path;
  std::string account, mailbox, uid, part, file;
};

TEST(AttachmentUri, PathNamesAccountMailboxUidPartAndFile) {
  // The shortest form has five segments: imap, account, mailbox, uid and part. Further ones belong
  // to the mailbox or, at the end, are the file name. README has no dot, so it is taken as the
  // part, which makes 2 the uid and INBOX/42 the mailbox; 2.5 has a dot but still counts as a
  // part. Empty segments vanish, '..' removes the segment before it, and %FF, which is not valid
  // UTF-8, stays as written.
  const UriCase cases[] = {
      {"/imap/A1/INBOX/42/2/photo.JPG", "A1", "INBOX", "42", "2", "photo.JPG"},
      {"/imap/A1/INBOX/Sub/42/2", "A1", "INBOX/Sub", "42", "2", ""},
      {"/imap/A1/INBOX%2FSub/42/2/a.pdf", "A1", "INBOX/Sub", "42", "2", "a.pdf"},
      {"/imap/A1/INBOX/42/2.5", "A1", "INBOX", "42", "2.5", ""},
      {"/imap/A1/INBOX/42/2/archive.tar.gz", "A1", "INBOX", "42", "2", "archive.tar.gz"},
      {"/imap/A1/INBOX/42/2/README", "A1", "INBOX/42", "2", "README", ""},
      {"/imap/A1//INBOX///42/2", "A1", "INBOX", "42", "2", ""},
      {"/imap/A1/INBOX/../Sent/42/2", "A1", "Sent", "42", "2", ""},
      {"/imap/A1/Gel%C3%B6scht/42/raw/message.eml", "A1", "Gelöscht", "42", "raw", "message.eml"},
      {"/imap/A1/%FF/42/2", "A1", "%FF", "42", "2", ""},
      {"/imap/A1/INBOX/42/2?x=1#y", "A1", "INBOX", "42", "2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto target = parse_attachment_uri("attachment://localhost" + c.path);
    ASSERT_TRUE(target.ok()) << target.error();
    EXPECT_EQ(target->account_id, c.account);
    EXPECT_EQ(target->mailbox, c.mailbox);
    EXPECT_EQ(target->uid, c.uid);
    EXPECT_EQ(target->part_id, c.part);
    EXPECT_EQ(target->file_name, c.file);
  }
}

TEST(AttachmentUri, RefusedUrlsNameTheirFault) {
  // The four segments are imap, A1, INBOX and 42, one short of naming a part. A URL with nothing
  // or only a slash after the host has an empty path, while one without a slash after the scheme
  // is told apart as having no path.
  const std::pair<std::string, std::string> cases[] = {
      {"attachment://localhost/imap/A1/INBOX/42", "imap url too short: 4 segs"},
      {"attachment://localhost/mail/A1/INBOX/42/2", "unknown scheme prefix: mail"},
      {"attachment://localhost/", "empty path"},
      {"attachment://localhost", "empty path"},
      {"attachment:imap/A1/INBOX/42/2", "no path"},
  };
  for (const auto& [uri, error] : cases) {
    auto target = parse_attachment_uri(uri);
    ASSERT_FALSE(target.ok()) << uri;
    EXPECT_EQ(target.error(), error) << uri;
  }
  auto bad = parse_attachment_uri("not a url");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("bad url: ")) << bad.error();
}

TEST(AttachmentUri, ContentTypeByExtension) {
  // The case of the extension does not matter. A trailing dot, an unlisted extension and a name
  // without a dot, even one that spells an extension such as png, get the fallback type.
  const std::pair<std::string, std::string> cases[] = {
      {"a.jpg", "image/jpeg"},
      {"a.JPEG", "image/jpeg"},
      {"a.png", "image/png"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.bmp", "image/bmp"},
      {"a.svg", "image/svg+xml"},
      {"a.ico", "image/x-icon"},
      {"a.pdf", "application/pdf"},
      {"a.txt", "text/plain"},
      {"a.htm", "text/html"},
      {"a.Html", "text/html"},
      {"a.tar.gz", "application/octet-stream"},
      {"a.", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"png", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(attachment_content_type(name), type) << name;
}

// Serves "bytes of <mailbox>/<uid>/<part>" for uid 42 and fails otherwise, recording each call.
class PartMail : public FakeMail {
 public:
  Result<std::string> get_attachment(const std::string& mailbox, const std::string& uid,
                                     const std::string& part) override {
    // Recorded before the uid check, so failing calls show up as well, and a test can tell a
    // backend error from a request that never got here.
    calls.push_back(mailbox + "|" + uid + "|" + part);
    if (uid != "42") return err("UID " + uid + " not found");
    return "bytes of " + mailbox + "/" + uid + "/" + part;
  }
  std::vector<std::string> calls;
};

class AttachmentScheme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string t = (fs::temp_directory_path() / "zelvo-attachment-scheme-XXXXXX").string();
    log_dir_ = mkdtemp(t.data());
    // Set before this suite's first log call, so that a log path derived from TMPDIR falls in the
    // folder that the tear-down removes.
    setenv("TMPDIR", log_dir_.c_str(), 1);
    core::app_log(core::log_category::system, "start");
  }
  static void TearDownTestSuite() { fs::remove_all(log_dir_); }

  void SetUp() override {
    app::AccountEntry entry;
    entry.config.id = "A1";
    // Only the mail side is filled in. gtest builds a new fixture for each test, so mail_ starts
    // with an empty call list.
    entry.mail = mail_;
    app::AccountMap map;
    map.emplace("A1", std::move(entry));
    accounts_ = std::make_shared<platform::runtime::RwLocked<app::AccountMap>>(std::move(map));
  }

  // Runs one request through the handler and returns its answer. The callback refers to local
  // variables, so the handler has to answer before it returns; the count checks that it did so
  // exactly once. Without an answer the caller gets a default response, and its own checks can
  // still run.
  host::SchemeResponse request(const std::string& uri) {
    std::optional<host::SchemeResponse> answer;
    int answers = 0;
    app::attachment_scheme_handler(accounts_, {uri, [&](host::SchemeResponse r) {
                                                 ++answers;
                                                 answer = std::move(r);
                                               }});
    EXPECT_EQ(answers, 1);
    return answer.value_or(host::SchemeResponse{});
  }

  static std::string log_text() {
    std::ifstream in(core::app_log_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static inline std::string log_dir_;
  std::shared_ptr<PartMail> mail_ = std::make_shared<PartMail>();
  app::SharedAccounts accounts_;
};

// Expected on success and on failure alike; comparing vectors makes the order count too.
const std::vector<std::pair<std::string, std::string>> kFixedHeaders = {
    {"Cache-Control", "private, max-age=3600"},
    {"Access-Control-Allow-Origin", "*"},
    {"Content-Security-Policy", "sandbox"}};

TEST_F(AttachmentScheme, AnswersThePartWithTheTypeOfItsName) {
  auto r = request("attachment://localhost/imap/A1/INBOX%2FSub/42/2/photo.JPG");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "image/jpeg");
  EXPECT_EQ(r.headers, kFixedHeaders);
  EXPECT_EQ(r.body, "bytes of INBOX/Sub/42/2");
  EXPECT_EQ(mail_->calls, std::vector<std::string>{"INBOX/Sub|42|2"});
}

TEST_F(AttachmentScheme, FailuresAnswer404WithTheTextAndLogIt) {
  // Each case fails at a different step: the account lookup, the mail backend and the parsing of
  // the URL. The a.png case also shows that an error is text/plain whatever the file name.
  const std::pair<std::string, std::string> cases[] = {
      {"attachment://localhost/imap/X9/INBOX/42/2", "account X9 not found"},
      {"attachment://localhost/imap/A1/INBOX/7/2/a.png", "UID 7 not found"},
      {"attachment://localhost/imap/A1/INBOX/42", "imap url too short: 4 segs"},
  };
  for (const auto& [uri, error] : cases) {
    SCOPED_TRACE(uri);
    auto r = request(uri);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(r.headers, kFixedHeaders);
    EXPECT_EQ(r.body, error);
    // The suite's tests share one log, so the entry is searched for rather than compared with the
    // full text.
    EXPECT_NE(
        log_text().find("[ATTACH] [attachment-scheme] failed uri=" + uri + " err=" + error + "\n"),
        std::string::npos);
  }
  // The other two cases failed before the backend was asked.
  EXPECT_EQ(mail_->calls, std::vector<std::string>{"INBOX|7|2"});
}

}  // namespace
}  // namespace zelvo::test
