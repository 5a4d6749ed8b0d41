// The imap_event texts of the IDLE watcher, byte for byte, and its back-off schedule.
#include "mail/idle/watcher_events.h"

#include <gtest/gtest.h>

#include "mail/idle/watcher.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;

// Compares the JSON event texts with complete expected strings, so the order of the keys and the
// lack of blanks are fixed as well. Mail events are made from the message counts before and after
// a change, connection events from a health flag and a reason. Strings put into either kind have
// to be escaped so that the result stays valid JSON. The last test steps the reconnect delay by
// feeding each result back in.
constexpr const char* kId = "3f2b8c1e-6a4d-4e8f-9b1a-0c2d3e4f5a6b";

// Only growth counts as new mail: 10 to 13 gives 3. From 10 to 8 the count is 0, where a plain
// unsigned subtraction would wrap to 4294967294. The last row is the largest growth 32 bits can
// hold.
TEST(IdleWatcherEvents, MailEventsCarryTheGrowthOrZero) {
  struct Case {
    uint32_t before, after;
    std::string text;
  };
  const std::vector<Case> cases = {
      {10, 13,
       R"({"type":"new_mail","account_id":")" + std::string(kId) +
           R"(","mailbox":"INBOX","count":3})"},
      {10, 8,
       R"({"type":"mailbox_changed","account_id":")" + std::string(kId) +
           R"(","mailbox":"INBOX","count":0})"},
      {8, 8,
       R"({"type":"mailbox_changed","account_id":")" + std::string(kId) +
           R"(","mailbox":"INBOX","count":0})"},
      {0, 4294967295u,
       R"({"type":"new_mail","account_id":")" + std::string(kId) +
           R"(","mailbox":"INBOX","count":4294967295})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mail::mail_event_text(kId, "INBOX", c.before, c.after), c.text)
        << c.before << c.after;
  }
}

TEST(IdleWatcherEvents, ConnectionStatesEscapeTheMailboxAndTheReason) {
  EXPECT_EQ(mail::connection_state_text(kId, "INBOX", true, "idle connected"),
            R"({"type":"connection_state","account_id":")" + std::string(kId) +
                R"(","mailbox":"INBOX","healthy":true,"reason":"idle connected"})");
  // The expected text is a raw string, so its \" and \n are two characters each, while the input
  // holds real quotes and a real line feed.
  EXPECT_EQ(
      mail::connection_state_text(kId, "A \"q\" \\ B", false, "IMAP login: no response: [x]\n"),
      R"({"type":"connection_state","account_id":")" + std::string(kId) +
          R"(","mailbox":"A \"q\" \\ B","healthy":false,)"
          R"("reason":"IMAP login: no response: [x]\n"})");
  // Modified UTF-7 names stay as the server sent them; UTF-8 text is written as it is.
  EXPECT_EQ(mail::mail_event_text(kId, "Gel&APY-scht", 0, 1),
            R"({"type":"new_mail","account_id":")" + std::string(kId) +
                R"(","mailbox":"Gel&APY-scht","count":1})");
  EXPECT_EQ(mail::json_string_or_empty("grüße"), "\"grüße\"");
}

// One bad byte empties the whole string, not just that byte: "io: " is lost too, as c3 opens a
// two-byte letter that never ends. The rest of the event is still written.
TEST(IdleWatcherEvents, TextThatIsNotUtf8BecomesTheEmptyString) {
  EXPECT_EQ(mail::json_string_or_empty("\xff\xfe"), "\"\"");
  EXPECT_EQ(mail::connection_state_text(kId, "INBOX", false, "io: \xc3"),
            R"({"type":"connection_state","account_id":")" + std::string(kId) +
                R"(","mailbox":"INBOX","healthy":false,"reason":""})");
}

// The quotes in the id come out escaped, so its text cannot add a key to the object.
TEST(IdleWatcherEvents, TheAccountIdCannotBreakOutOfItsString) {
  EXPECT_EQ(
      mail::mail_event_text("a\",\"x\":\"", "INBOX", 0, 0),
      R"({"type":"mailbox_changed","account_id":"a\",\"x\":\"","mailbox":"INBOX","count":0})");
}

TEST(IdleWatcherBackoff, DoublesUpToTheCap) {
  std::vector<std::chrono::milliseconds> waits;
  std::chrono::milliseconds delay = 5s;
  // The delay is noted before it is stepped, so the first wait is 5s. After 20s doubling would
  // give 40s, which the cap holds at 30s from then on.
  for (int i = 0; i < 6; ++i) {
    waits.push_back(delay);
    delay = mail::next_backoff(delay, 30s);
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 30s, 30s, 30s}));
}

}  // namespace
}  // namespace zelvo::mail
