// The session work of opening a message, against a scripted server: the response of the UID asked
// for is taken even when the server sends other messages' responses first, and the trace lines
// tell each step.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "mail/imap/adapter_detail.h"
#include "mail/imap/adapter_sync.h"
#include "mail/imap/log.h"
#include "unit/imap/scripted_stream.h"
#include "unit/mail/cache_env.h"

namespace zelvo::mail {
namespace {

using platform::imap::ScriptedStream;
using platform::imap::Session;
using platform::imap::Step;

// Runs fetch_message against a server whose lines are fixed in advance. Each test lists the client
// commands it expects and the server's replies in order, so the tags A1 and A2 and the sequence
// SELECT, then UID FETCH are part of what is checked. The result carries the number of responses
// seen and, if there was one, the response for the wanted UID. Afterwards the tests read the trace
// file back, which has to tell the same story step by step.
const char* kSelect = "A1 SELECT \"INBOX\"\r\n";
// The counts here come back in the trace: 3 EXISTS as exists=3 and UIDVALIDITY 9 as uidv=Some(9).
const char* kSelected =
    "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] UIDs valid\r\nA1 OK [READ-WRITE] Select completed\r\n";

class FetchMessage : public test::CacheDirTest {
 protected:
  // The base class goes first, and its root_ is then used for TMPDIR. The last argument makes
  // setenv replace a value that is already set.
  void SetUp() override {
    CacheDirTest::SetUp();
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    CacheDirTest::TearDown();
  }

  // Reads the file anew on each call, so it has to be called after the fetch under test. If the
  // file cannot be opened the result is an empty string, and the searches in it fail.
  std::string trace() {
    std::ifstream in(imap_log_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Three responses arrive, so items is 3 although one is for UID 7. Of the two for UID 5, the one
// carrying BODY[] must be returned, not the later one with flags only.
TEST_F(FetchMessage, TakesTheResponseOfTheUidAskedFor) {
  Session session(std::make_unique<ScriptedStream>(std::vector<Step>{
      {Step::Client, kSelect},
      {Step::Server, kSelected},
      {Step::Client, "A2 UID FETCH 5 BODY.PEEK[]\r\n"},
      {Step::Server,
       "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n* 2 FETCH (UID 5 BODY[] {5}\r\nhello)\r\n"
       "* 2 FETCH (UID 5 FLAGS (\\Seen))\r\nA2 OK Fetch completed\r\n"},
  }));
  auto r = fetch_message(session, "get_attachment", "INBOX", "5", "BODY.PEEK[]");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->items, 3u);
  ASSERT_TRUE(r->response.has_value());
  EXPECT_EQ(fetch_uid(*r->response), 5u);
  EXPECT_NE(platform::imap::fetch_item(*r->response, "BODY[]"), nullptr);

  std::string log = trace();
  // The searched text begins at the closing bracket, so whatever the trace writes before it is not
  // compared. Nor does the search check the order of the lines.
  for (const char* line : {"] [get_attachment] INBOX/5: SELECT\n",
                           "] [get_attachment] INBOX/5: SELECT OK exists=3 uidv=Some(9)\n",
                           "] [get_attachment] INBOX/5: UID FETCH 5 BODY.PEEK[]\n",
                           "] [get_attachment] INBOX/5: FETCH OK got 3 item(s)\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
  }
}

// A message that is not there is a success without a response, not an error; the foreign response
// still counts as an item. An empty mailbox does not stop the UID FETCH, and a missing UIDVALIDITY
// is traced as None.
TEST_F(FetchMessage, OnlyOtherMessagesMeansNone) {
  Session session(std::make_unique<ScriptedStream>(std::vector<Step>{
      {Step::Client, kSelect},
      {Step::Server, "* 0 EXISTS\r\nA1 OK Select completed\r\n"},
      {Step::Client, "A2 UID FETCH 5 (UID ENVELOPE FLAGS BODY.PEEK[])\r\n"},
      {Step::Server, "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\nA2 OK Fetch completed\r\n"},
  }));
  auto r = fetch_message(session, "get_message", "INBOX", "5", "(UID ENVELOPE FLAGS BODY.PEEK[])");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->items, 1u);
  EXPECT_FALSE(r->response.has_value());
  EXPECT_NE(trace().find("] [get_message] INBOX/5: SELECT OK exists=0 uidv=None\n"),
            std::string::npos);
}

TEST_F(FetchMessage, FailuresAreTracedWithTheirStep) {
  {
    // The server's NO ends the work at SELECT, so the script holds no fetch command.
    Session session(std::make_unique<ScriptedStream>(std::vector<Step>{
        {Step::Client, kSelect},
        {Step::Server, "A1 NO Mailbox doesn't exist: INBOX\r\n"},
    }));
    auto r = fetch_message(session, "get_message", "INBOX", "5", "BODY.PEEK[]");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "no response: Mailbox doesn't exist: INBOX");
  }
  {
    // "1:*" is a UID set, not a single UID. It is refused before a command is sent, which is why
    // the script ends after the SELECT reply.
    Session session(std::make_unique<ScriptedStream>(
        std::vector<Step>{{Step::Client, kSelect}, {Step::Server, kSelected}}));
    auto r = fetch_message(session, "get_message", "INBOX", "1:*", "BODY.PEEK[]");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, platform::imap::ErrorKind::Validate);
  }
  {
    // The literal announces 50 bytes but the script ends after "cut short", so the failure comes
    // while the reply is being read.
    Session session(std::make_unique<ScriptedStream>(std::vector<Step>{
        {Step::Client, kSelect},
        {Step::Server, kSelected},
        {Step::Client, "A2 UID FETCH 5 BODY.PEEK[]\r\n"},
        {Step::Server, "* 1 FETCH (UID 5 BODY[] {50}\r\ncut short"},
    }));
    auto r = fetch_message(session, "get_message", "INBOX", "5", "BODY.PEEK[]");
    ASSERT_FALSE(r.ok());
  }
  // Read once after the three sessions, as their lines gather in the same trace. FETCH-issue marks
  // a failure before the command goes out, FETCH-stream one while reading the answer.
  std::string log = trace();
  EXPECT_NE(log.find("] [get_message] INBOX/5: SELECT FAIL: no response: Mailbox doesn't exist: "
                     "INBOX\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] [get_message] INBOX/1:*: FETCH-issue FAIL: validate: "), std::string::npos)
      << log;
  EXPECT_NE(log.find("] [get_message] INBOX/5: FETCH-stream FAIL: "), std::string::npos) << log;
}

}  // namespace
}  // namespace zelvo::mail
