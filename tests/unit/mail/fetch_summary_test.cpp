// FETCH responses of a header fetch turned into summaries, and the short UID sets of the
// synchronisation.
#include <gtest/gtest.h>

#include "mail/imap/adapter_sync.h"
#include "platform/imap/parser.h"

namespace zelvo::mail {
namespace {

// Feeds single FETCH lines through the real IMAP parser and checks what summary_from_fetch and
// fetch_uid make of them. The helper adds the line end that the parser needs, so the tests can
// write responses as a server would send them. A summary needs both a UID and an envelope; other
// values may be missing and then come out empty or false. The last test covers the opposite
// direction, turning a list of UIDs into the compact set text of a command.
platform::imap::Response response(const std::string& line) {
  auto r = platform::imap::parse_response(line + "\r\n");
  EXPECT_TRUE(r.ok()) << line;
  return *r;
}

// The envelope is read by position: date, subject, from, sender, reply-to, to, cc, bcc,
// in-reply-to, message id. The literal length 47 counts the Content-Type line with its line end
// and the blank line after it, so it must change along with that text.
TEST(SummaryFromFetch, BuildsEveryFieldFromTheHeaderItems) {
  auto r = response(
      "* 3 FETCH (UID 42 FLAGS (\\Seen $Forwarded) RFC822.SIZE 2048 ENVELOPE "
      "(\"Mon, 7 Oct 2024 10:00:00 +0200\" \"=?UTF-8?B?w6Rw?= report\" "
      "((\"Doe, John\" NIL \"john\" \"example.com\")) NIL NIL "
      "((NIL NIL \"a\" \"example.org\") (\"B\" NIL \"b\" NIL)) ((\"C\" NIL \"c\" \"x.y\")) NIL NIL "
      "\"<id@x>\") BODY[HEADER.FIELDS (CONTENT-TYPE)] {47}\r\n"
      "Content-Type: Multipart/Mixed; boundary=\"b\"\r\n\r\n)");
  auto s = summary_from_fetch(r, "INBOX");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->uid, "42");
  EXPECT_EQ(s->mailbox, "INBOX");
  EXPECT_EQ(s->subject, "äp report");
  // The comma of "Doe, John" is dropped from the name.
  EXPECT_EQ(s->from, (std::vector<records::Address>{{"Doe John", "john@example.com"}}));
  // A NIL host leaves the mailbox part alone, "b" without an '@'.
  EXPECT_EQ(s->to, (std::vector<records::Address>{{"", "a@example.org"}, {"B", "b"}}));
  EXPECT_EQ(s->cc, (std::vector<records::Address>{{"C", "c@x.y"}}));
  EXPECT_EQ(s->date, "Mon, 7 Oct 2024 10:00:00 +0200");
  // System flags lose their backslash, while keywords such as $Forwarded stay unchanged.
  EXPECT_EQ(s->flags, (std::vector<std::string>{"Seen", "$Forwarded"}));
  EXPECT_EQ(s->size, 2048u);
  // The type was sent as "Multipart/Mixed", so the comparison must ignore letter case.
  EXPECT_TRUE(s->has_attachments);
  EXPECT_EQ(s->preview, "");
}

// Related counts as having attachments, alternative does not, and neither does a NIL field. The
// field comes as a quoted string here and as a literal above; both forms must work.
TEST(SummaryFromFetch, AttachmentsJudgedByTheContentTypeField) {
  struct Row {
    std::string field;
    bool has_attachments;
  };
  const std::vector<Row> rows = {
      {"\"Content-Type: multipart/related; type=x\"", true},
      {"\"Content-Type: multipart/alternative\"", false},
      {"\"Content-Type: text/plain\"", false},
      {"NIL", false},
  };
  for (const auto& row : rows) {
    auto s = summary_from_fetch(
        response("* 1 FETCH (UID 1 ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) "
                 "BODY[HEADER.FIELDS (Content-Type)] " +
                 row.field + ")"),
        "INBOX");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->has_attachments, row.has_attachments) << row.field;
    EXPECT_EQ(s->subject, "");
    EXPECT_EQ(s->date, "");
    EXPECT_TRUE(s->from.empty());
  }
}

// The three lines lack both items, then the envelope, then the UID.
TEST(SummaryFromFetch, NothingWithoutUidOrEnvelope) {
  EXPECT_FALSE(summary_from_fetch(response("* 1 FETCH (FLAGS (\\Seen))"), "INBOX"));
  EXPECT_FALSE(summary_from_fetch(response("* 1 FETCH (UID 5 FLAGS (\\Seen))"), "INBOX"));
  EXPECT_FALSE(summary_from_fetch(
      response("* 1 FETCH (ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))"), "INBOX"));
  // 4294967295 is the largest 32-bit UID. One more must give no value rather than wrap to 0.
  EXPECT_EQ(fetch_uid(response("* 1 FETCH (UID 4294967295)")), 4294967295u);
  EXPECT_FALSE(fetch_uid(response("* 1 FETCH (UID 4294967296)")).has_value());
}

// The byte ff cannot occur in UTF-8 and is replaced by U+FFFD, the bytes ef bf bd, with the text
// around it kept.
TEST(SummaryFromFetch, InvalidUtf8IsReplaced) {
  auto s = summary_from_fetch(
      response("* 1 FETCH (UID 1 ENVELOPE (\"d\xff\" \"s\xff\" NIL NIL NIL NIL NIL NIL NIL NIL))"),
      "INBOX");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->subject, "s\xef\xbf\xbd");
  EXPECT_EQ(s->date, "d\xef\xbf\xbd");
}

// Input may be unsorted and hold duplicates: 3, 1, 2 become 1:3, the second 8 vanishes inside 7:9,
// and 20 stands alone without a colon.
TEST(UidRangesText, MergesRunsOfAnyOrder) {
  EXPECT_EQ(uid_ranges_text({}), "");
  EXPECT_EQ(uid_ranges_text({7}), "7");
  EXPECT_EQ(uid_ranges_text({3, 1, 2, 7, 9, 8, 8, 20}), "1:3,7:9,20");
}

}  // namespace
}  // namespace zelvo::mail
