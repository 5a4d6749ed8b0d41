// Opening messages and serving their parts against Dovecot: decoded header texts, the attachment
// list, a part's exact bytes, the whole message byte for byte, the cache on the second opening,
// and the error texts.
#include <glib.h>

#include <gmock/gmock.h>
#include "mail/imap/adapter_detail.h"
#include "mail/imap/adapter_sync.h"

#include "integration/mail/mail_peer.h"

namespace zelvo::mail {
namespace {

// Every byte value, so that any change to the attachment's bytes shows.
std::string pdf_bytes() {
  // The content is 272 bytes long: 9 for the header line, 256 for the loop and 7 for the trailer.
  std::string bytes = "%PDF-1.4\n";
  // Appending one char at a time keeps the zero byte of the first round, which a C string append
  // would take for the end.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\n%%EOF\n";
  return bytes;
}

// Base64 in lines of 76 characters, the longest MIME allows. The 272 bytes of pdf_bytes() become
// 364 characters, so four full lines and a last one of 60, where substr stops at the end of the
// text.
std::string base64_lines(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  // GLib hands over a buffer of its own, so the text is copied first and the buffer then released
  // with g_free.
  g_free(encoded);
  std::string out;
  for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\n";
  return out;
}

// Builds a two-part message whose parts are numbered from 1 in the order written: the text is "1"
// and the PDF "2", the ids the test asks for. Sender and subject use the two encoded-word forms, Q
// and B, so both decoders are exercised.
std::string report_message() {
  return test::message(
      "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>\n"
      "To: Ann <ann@example.com>\n"
      "Cc: carl@example.com\n"
      "Bcc: hidden@example.com\n"
      "Subject: =?UTF-8?B?UsOpdW5pb24gw6AgWsO8cmljaA==?=\n"
      "Date: Tue, 1 Oct 2024 09:30:00 +0200\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"",
      "--b1\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: 8bit\n\n"
      "Grüße aus Zürich\n"
      "--b1\n"
      "Content-Type: application/pdf; name=\"bericht.pdf\"\n"
      "Content-Disposition: attachment; filename=\"bericht.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\n" +
          base64_lines(pdf_bytes()) + "--b1--\n");
}

class Detail : public test::MailPeerTest {};

TEST_F(Detail, AMessageWithAPdfOpensDecodedAndServesItsBytes) {
  auto a = adapter(test::own_user("detail-pdf"));
  const std::string raw = report_message();
  append(a, "INBOX", {raw});
  // Listing comes first because only a listed message is answered from the cache on a later
  // opening; AMessageNeverListedIsFetchedAtEveryOpening shows the other case.
  ASSERT_TRUE(list_messages(a, "INBOX", std::nullopt, 10).ok());

  auto d = get_message(a, "INBOX", "1");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->uid, "1");
  EXPECT_EQ(d->mailbox, "INBOX");
  EXPECT_EQ(d->subject, "Réunion à Zürich");
  EXPECT_EQ(d->from, (std::vector<records::Address>{{"Jürgen Müller", "jm@example.de"}}));
  EXPECT_EQ(d->to, (std::vector<records::Address>{{"Ann", "ann@example.com"}}));
  EXPECT_EQ(d->cc, (std::vector<records::Address>{{"", "carl@example.com"}}));
  EXPECT_EQ(d->bcc, (std::vector<records::Address>{{"", "hidden@example.com"}}));
  EXPECT_EQ(d->date, "Tue, 1 Oct 2024 09:30:00 +0200");
  EXPECT_THAT(d->flags, ::testing::Not(::testing::Contains("Seen")))
      << "the flags from before the opening";
  // The line break before a boundary belongs to the boundary, so the text has none at its end.
  EXPECT_EQ(d->text_body, "Grüße aus Zürich");
  EXPECT_NE(d->html_body.find("Grüße aus Zürich"), std::string::npos);
  ASSERT_EQ(d->attachments.size(), 1u);
  const auto& pdf = d->attachments[0];
  EXPECT_EQ(pdf.id, "2");
  EXPECT_EQ(pdf.filename, "bericht.pdf");
  EXPECT_EQ(pdf.content_type, "application/pdf");
  // The size counts decoded bytes, 272, not the 364 base64 characters and their line breaks.
  EXPECT_EQ(pdf.size, pdf_bytes().size());
  EXPECT_TRUE(d->headers.empty());

  // The id from the attachment list is passed back as it stands, which ties the list to the fetch.
  auto bytes = get_attachment(a, "INBOX", "1", pdf.id);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, pdf_bytes());
  auto text = get_attachment(a, "INBOX", "1", "1");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "Grüße aus Zürich");
  // Part "0" is neither an error nor the whole message: it succeeds with an empty string.
  EXPECT_EQ(*get_attachment(a, "INBOX", "1", "0"), "");
  // The word "raw" stands in for a part number and yields headers and body undecoded, so the
  // result equals what was appended.
  auto whole = get_attachment(a, "INBOX", "1", "raw");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, raw);

  // The server marked it read; the second opening is answered from the cache.
  auto listed = list_messages(a, "INBOX", std::nullopt, 10);
  ASSERT_TRUE(listed.ok());
  EXPECT_THAT(listed->front().flags, ::testing::Contains("Seen"));
  auto again = get_message(a, "INBOX", "1");
  ASSERT_TRUE(again.ok());
  EXPECT_THAT(again->flags, ::testing::Contains("Seen"));
  EXPECT_EQ(again->attachments, d->attachments);
  EXPECT_EQ(again->text_body, d->text_body);
  EXPECT_TRUE(again->bcc.empty()) << "the cache keeps no bcc";
}

TEST_F(Detail, TheErrorTextsOfOpeningAndOfParts) {
  auto a = adapter(test::own_user("detail-errors"));
  append(a, "INBOX", {test::numbered_message(1)});
  auto missing = get_message(a, "INBOX", "99");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "UID 99 not found");
  // A failed opening must leave no body row behind, or a later opening could be answered with an
  // empty message.
  EXPECT_EQ(cache_count("SELECT count(*) FROM bodies"), 0);

  struct Row {
    std::string part;
    std::string error;
  };
  // The id must read as a number before the message's parts are looked at. A minus sign or a
  // leading blank is refused, while "+07" is read as 7 and reported in that form. "1" is well
  // formed, but this message offers no such part.
  const std::vector<Row> rows = {
      {"abc", "invalid part_id"}, {"", "invalid part_id"},     {"-1", "invalid part_id"},
      {" 1", "invalid part_id"},  {"+07", "part 7 not found"}, {"1", "part 1 not found"},
  };
  for (const auto& row : rows) {
    auto r = get_attachment(a, "INBOX", "1", row.part);
    ASSERT_FALSE(r.ok()) << row.part;
    EXPECT_EQ(r.error(), row.error) << row.part;
  }
  // A message that is not there is no empty message, whatever part is asked for.
  EXPECT_EQ(get_attachment(a, "INBOX", "99", "1").error(), "UID 99 not found");
  EXPECT_EQ(get_attachment(a, "INBOX", "99", "raw").error(), "UID 99 not found");
  // A range is refused by the argument check, hence "validate: ", while the unknown mailbox below
  // is refused by the server, hence "no response: ". Searching with rfind from position 0 can only
  // match at the start, so it tests the prefix.
  auto range = get_message(a, "INBOX", "1:*");
  ASSERT_FALSE(range.ok());
  EXPECT_EQ(range.error().rfind("validate: ", 0), 0u) << range.error();
  auto box = get_message(a, "Nowhere", "1");
  ASSERT_FALSE(box.ok());
  EXPECT_EQ(box.error().rfind("no response: ", 0), 0u) << box.error();
}

// Without a listing the second opening goes to the server again. Two things show it: Seen, set by
// the first opening, is now among the flags, and the Bcc is the same as before, which a cached
// answer would have lost.
TEST_F(Detail, AMessageNeverListedIsFetchedAtEveryOpening) {
  auto a = adapter(test::own_user("detail-unlisted"));
  append(a, "INBOX", {test::numbered_message(1)});
  auto first = get_message(a, "INBOX", "1");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_THAT(first->flags, ::testing::Not(::testing::Contains("Seen")));
  auto second = get_message(a, "INBOX", "1");
  ASSERT_TRUE(second.ok());
  EXPECT_THAT(second->flags, ::testing::Contains("Seen")) << "fetched again from the server";
  EXPECT_EQ(second->bcc, first->bcc);
}

}  // namespace
}  // namespace zelvo::mail
