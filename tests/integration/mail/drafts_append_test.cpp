// Drafts that replace their older version, and raw appends with flags and the message's own date,
// against the real Dovecot.
#include <gtest/gtest.h>

#include <ctime>

#include "mail/imap/adapter_append.h"
#include "mail/imap/adapter_drafts.h"
#include "support/mail_account.h"

namespace zelvo::test {
namespace {

namespace imap = platform::imap;
using Flags = std::vector<std::string>;

// A complete request that the tests then alter in one or two fields. It carries a Bcc because a
// stored draft has to keep it, and save_to_sent is off so that no copy in the Sent folder is asked
// for.
records::SendRequest draft(const std::string& subject) {
  records::SendRequest r;
  r.from = {"Me", "me@example.com"};
  r.to = {{"", "you@example.org"}};
  r.bcc = {{"", "hidden@example.org"}};
  r.subject = subject;
  r.text_body = "draft text";
  r.html_body = "<p>draft</p>";
  r.save_to_sent = false;
  return r;
}

// Seconds since the epoch of an IMAP date-time "05-Mar-2024 09:07:03 +0100".
time_t imap_time(const std::string& text) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day, year, h, m, s, zone;
  // Three letters and the closing zero that %3s writes.
  char month[4] = {};
  char sign;
  // All eight fields must convert. %d skips blanks, so a day padded with a space reads as well,
  // and it reads "0100" as decimal 100, not as octal. The sign is taken apart from the zone, so
  // zone itself is not negative.
  EXPECT_EQ(
      sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %c%d", &day, month, &year, &h, &m, &s, &sign, &zone),
      8)
      << text;
  std::tm tm{};
  tm.tm_mday = day;
  tm.tm_year = year - 1900;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  for (int i = 0; i < 12; ++i) {
    // tm_mon counts from 0, as the table does: "Mar" gives 2.
    if (std::string(months[i]) == month) tm.tm_mon = i;
  }
  // The zone is hours and minutes written as one number: 100 gives 1 * 60 + 0 minutes, so 3600
  // seconds, and 330 would give 3 * 60 + 30 minutes, so 12600.
  int offset = (zone / 100 * 60 + zone % 100) * 60;
  // timegm takes the fields as UTC whatever the machine's time zone is, and the offset is then
  // taken away. 09:07:03 +0100 becomes 08:07:03 UTC; with a minus sign the offset is added, so
  // 10:11:12 -0300 becomes 13:11:12 UTC.
  return timegm(&tm) - (sign == '-' ? -offset : offset);
}

class Drafts : public MailAccount {};

TEST_F(Drafts, ASecondSaveReplacesTheFirst) {
  auto a = adapter();
  auto first = mail::save_draft(a, draft("draft v1"), std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->mailbox, "Drafts");
  // The search returns UIDs, so this checks both that there is one draft and that save_draft
  // reported its real UID.
  EXPECT_EQ(texts_of(search("Drafts", "ALL")), Flags{first->uid});
  EXPECT_EQ(flags_of("Drafts", std::stoul(first->uid)), Flags{"\\Draft"});
  EXPECT_EQ(count("Drafts", "draft v1"), 1u);
  EXPECT_EQ(search("Drafts", "HEADER BCC hidden@example.org").size(), 1u)
      << "a draft keeps its Bcc";

  // A cache row for the old draft is put in by hand, so that the empty cache at the end shows that
  // replacing the draft dropped it.
  cache_rows("Drafts", {static_cast<uint32_t>(std::stoul(first->uid))});
  auto second = mail::save_draft(a, draft("draft v2"), first->uid);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(texts_of(search("Drafts", "ALL")), Flags{second->uid});
  EXPECT_EQ(count("Drafts", "draft v2"), 1u);
  // The replacement is a new message: IMAP cannot change a stored one, so a caller has to go on
  // with the UID returned last.
  EXPECT_NE(second->uid, first->uid);
  EXPECT_TRUE(cached_uids("Drafts").empty());
}

TEST_F(Drafts, AddressesAreCheckedAsForSendingBeforeAnythingIsStored) {
  auto a = adapter();
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(records::SendRequest&);
    std::string error;
  };
  // Each error names the field and then quotes the whole mailbox as name and address together, so
  // a missing domain shows as `Me <postmaster>` and a missing address as `Nobody <>`.
  const std::vector<Row> rows = {
      {"two mailboxes in one To entry",
       [](records::SendRequest& r) {
         r.to = {{"", "a@x.org, b@y.org"}};
       },
       "Invalid to: invalid mailbox `a@x.org, b@y.org`"},
      {"no domain in From",
       [](records::SendRequest& r) {
         r.from = {"Me", "postmaster"};
       },
       "Invalid from: invalid mailbox `Me <postmaster>`"},
      {"no address in Cc",
       [](records::SendRequest& r) {
         r.cc = {{"Nobody", ""}};
       },
       "Invalid cc: invalid mailbox `Nobody <>`"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh request for each row, so that one row's fault does not carry over into the next.
    records::SendRequest r = draft("checked");
    row.spoil(r);
    auto saved = mail::save_draft(a, r, std::nullopt);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), row.error);
  }
  // None of the refused drafts reached the folder, so the check comes before the append.
  EXPECT_EQ(count("Drafts", "checked"), 0u);
}

TEST_F(Drafts, AReplyDraftNamesWhatItAnswers) {
  auto a = adapter();
  records::SendRequest r = draft("reply draft");
  r.in_reply_to = "<m2@example.org>";
  // Three forms in one field: an id in angle brackets, a bare id, and a token with a line break
  // inside that must not begin a header line of its own.
  r.references = "<m1@example.org> m2@example.org <junk\r\nBcc: x@y.org>";
  auto saved = mail::save_draft(a, r, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(search("Drafts", "HEADER In-Reply-To <m2@example.org>").size(), 1u);
  EXPECT_EQ(search("Drafts", "HEADER References <m1@example.org>").size(), 1u);
  // A HEADER search matches any part of the value, so this holds whether or not the bare id was
  // given brackets.
  EXPECT_EQ(search("Drafts", "HEADER References m2@example.org").size(), 1u);
  // The draft has a Bcc of its own from draft(), so the search has to name the address from the
  // broken token.
  EXPECT_EQ(search("Drafts", "HEADER Bcc x@y.org").size(), 0u);
}

TEST_F(Drafts, AReplaceUidThatIsNoNumberRemovesNothing) {
  auto a = adapter();
  auto saved = mail::save_draft(a, draft("draft mine"), std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  // A draft from elsewhere that a wrongly read UID could hit.
  uint32_t later = seed("Drafts", "someone else's draft");
  // The new draft is still saved although the UID to replace is unusable; only the removal is left
  // out. Three drafts therefore remain: the first, the seeded one and the new one.
  auto again = mail::save_draft(a, draft("draft mine 2"), "draft-1");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(search("Drafts", "ALL").size(), 3u);
  // The subject is searched with its final 2, because a search for "draft mine" alone would match
  // the first draft too.
  EXPECT_EQ(texts_of(search("Drafts", "HEADER SUBJECT \"draft mine 2\"")), Flags{again->uid});
  EXPECT_EQ(count("Drafts", "someone else's draft"), 1u);
  EXPECT_NE(std::to_string(later), again->uid);
}

TEST_F(Drafts, AppendTakesTheDateHeaderAsInternalDate) {
  auto a = adapter();
  const std::string message =
      "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\nSubject: appended\r\n\r\nbody\r\n";
  // A system flag is given without its backslash and stored with it, while $Label1 stays the
  // keyword it is.
  ASSERT_TRUE(mail::append_message(a, "INBOX", message, {"Seen", "$Label1"}).ok());
  auto uids = search("INBOX", "HEADER SUBJECT appended");
  ASSERT_EQ(uids.size(), 1u);
  EXPECT_EQ(flags_of("INBOX", uids[0]), (Flags{"\\Seen", "$Label1"}));
  // PEEK reads the body without setting \Seen. The answer names the item BODY[], without PEEK,
  // which is why the loop asks for that name.
  auto r = direct().run("UID FETCH " + text_of(uids[0]) + " (INTERNALDATE BODY.PEEK[])");
  ASSERT_TRUE(r.ok());
  std::string internal, body;
  // A server may spread the items of a message over several untagged responses, so each is looked
  // through for both.
  for (const auto& response : r->untagged) {
    if (const imap::Value* v = imap::fetch_item(response, "INTERNALDATE")) internal = v->text;
    if (const imap::Value* v = imap::fetch_item(response, "BODY[]")) body = v->text;
  }
  // Compared as points in time, because the server may answer in another zone than the one the
  // header used.
  EXPECT_EQ(imap_time(internal), imap_time("05-Mar-2024 09:07:03 +0100")) << internal;
  EXPECT_EQ(body, message) << "the bytes are stored unchanged";

  // Latin-1 mail as older clients write it: 8-bit bytes in a header and in the body.
  const std::string latin1 =
      "X-Tag: eightbit\r\nSubject: Gr\xfc\xdf"
      "e\r\nDate: Wed, 6 Mar 2024 10:11:12 -0300\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nK\xe4se\r\n";
  // The literal above is split after \xdf because the e that follows is a hex digit and would be
  // read into the escape.
  ASSERT_TRUE(mail::append_message(a, "INBOX", latin1, {}).ok());
  // Found by its ASCII tag, so the search does not depend on how the server reads the 8-bit
  // subject.
  auto eight = search("INBOX", "HEADER X-Tag eightbit");
  ASSERT_EQ(eight.size(), 1u);
  auto dated = direct().run("UID FETCH " + text_of(eight[0]) + " (INTERNALDATE)");
  ASSERT_TRUE(dated.ok());
  ASSERT_FALSE(dated->untagged.empty());
  const imap::Value* eight_date = imap::fetch_item(dated->untagged.front(), "INTERNALDATE");
  ASSERT_NE(eight_date, nullptr);
  // The date is still found behind a header line with raw 8-bit bytes, and a zone west of
  // Greenwich keeps its sign.
  EXPECT_EQ(imap_time(eight_date->text), imap_time("06-Mar-2024 10:11:12 -0300"));

  // A message without a Date header is accepted too, and an empty flag list sets none.
  ASSERT_TRUE(mail::append_message(a, "INBOX", "Subject: plain\r\n\r\nx\r\n", {}).ok());
  auto plain = search("INBOX", "HEADER SUBJECT plain");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(flags_of("INBOX", plain[0]), Flags{});

  Status missing = mail::append_message(a, "No Such Folder", message, {});
  EXPECT_EQ(missing.error(), "could not append mail to mailbox")
      << "Dovecot refuses before it asks for the message";
  // The line break would end the APPEND command and turn the rest into a command of its own, so
  // the name is refused before anything is sent.
  Status broken = mail::append_message(a, "INBOX\r\nA1 LOGOUT", message, {});
  EXPECT_TRUE(broken.error().starts_with("validate: ")) << broken.error();
}

}  // namespace
}  // namespace zelvo::test
