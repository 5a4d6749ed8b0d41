// The draft writer: header words, address lists, wrapping, dates, message ids and the whole text.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mail/message/draft_message.h"
#include "mail/message/mime_parts.h"

namespace zelvo::mail {
namespace {

using records::Address;
using records::AttachmentData;
using records::SendRequest;

// Checks the draft writer from its smallest pieces up to a finished message. The helpers that
// encode words, join addresses, wrap base64 and format the clock values are compared with literal
// results first; then build_draft_message puts such pieces together from a request, a number and a
// date text. The number and date are passed in, so the output can be compared exactly. Two tests
// also hand the result to GMime, which shows that another reader recovers the same addresses and
// parts. The function here gives the whole-message tests a small valid request that each of them
// then changes.
SendRequest request() {
  SendRequest r;
  r.from = Address{"", "me@example.com"};
  r.subject = "Plans";
  r.text_body = "hi";
  r.html_body = "<b>hi</b>";
  r.save_to_sent = false;
  return r;
}

// Plain ASCII is not enough to escape encoding: '=' and '?' are the marks that delimit an encoded
// word, so "a=b" and "why?" are encoded too, as are control characters such as a tab.
TEST(DraftWords, PlainAsciiStaysAndEverythingElseIsOneEncodedWord) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"Hello there", "Hello there"},
      {"a=b", "=?UTF-8?B?YT1i?="},
      {"why?", "=?UTF-8?B?d2h5Pw==?="},
      {"Grüße", "=?UTF-8?B?R3LDvMOfZQ==?="},
      // A line break from the page never ends the header line.
      {"x\r\nBcc: evil@example.com", "=?UTF-8?B?eA0KQmNjOiBldmlsQGV4YW1wbGUuY29t?="},
      {"tab\there", "=?UTF-8?B?dGFiCWhlcmU=?="},
  };
  for (const auto& [text, word] : rows) {
    EXPECT_EQ(encode_header_word(text), word) << text;
  }
}

// An empty name gives the bare address without angle brackets. CR and LF inside an address each
// turn into one blank, which is why the last expectation has two blanks before "Bcc:".
TEST(DraftWords, AddressListsJoinBareAndNamedAddresses) {
  EXPECT_EQ(format_address_list({}), "");
  EXPECT_EQ(format_address_list({{"", "a@x.org"}, {"Jo", "jo@y.org"}}), "a@x.org, Jo <jo@y.org>");
  EXPECT_EQ(format_address_list({{"Jö", "j@y.org"}}), "=?UTF-8?B?SsO2?= <j@y.org>");
  EXPECT_EQ(format_address_list({{"", "a@x.org\r\nBcc: e@v.il"}}), "a@x.org  Bcc: e@v.il");
}

// A comma separates addresses in a list, so a name holding one must be quoted or encoded. "Jö,
// Jr." is not ASCII and travels as an encoded word, which hides its comma as well.
TEST(DraftWords, NamesWithSpecialsAreQuotedSoThatReadersGetTheSameAddresses) {
  const std::vector<Address> list = {{"Smith, Jo", "jo@y.org"},
                                     {"Ann \"Q\" Lee", "ann@y.org"},
                                     {"back\\slash <x@y>", "b@y.org"},
                                     {"Plain Name", "p@y.org"},
                                     {"Jö, Jr.", "j@y.org"}};
  const std::string text = format_address_list(list);
  // The first 32 characters reach just past the escaped quote: 22 for the first address, 2 for the
  // separator and 8 for the start of the second name.
  EXPECT_EQ(text.substr(0, 32), "\"Smith, Jo\" <jo@y.org>, \"Ann \\\"Q");
  EXPECT_NE(text.find(", Plain Name <p@y.org>"), std::string::npos);

  ensure_gmime_ready();
  InternetAddressList* parsed = internet_address_list_parse(nullptr, text.c_str());
  ASSERT_NE(parsed, nullptr);
  // The lengths must agree before the loop, because it uses the indexes of the input list on the
  // parsed one.
  ASSERT_EQ(internet_address_list_length(parsed), static_cast<int>(list.size())) << text;
  for (size_t i = 0; i < list.size(); ++i) {
    InternetAddress* a = internet_address_list_get_address(parsed, static_cast<int>(i));
    EXPECT_EQ(std::string(internet_address_get_name(a)), list[i].name);
    EXPECT_EQ(std::string(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))),
              list[i].email);
  }
  // The addresses read in the loop belong to the list, so this one release covers them too.
  g_object_unref(parsed);
}

// The line break stands only between lines. 76 characters give one line, 77 push a single 'A' onto
// a second, and 152, exactly two full lines, end without a trailing break.
TEST(DraftWords, Base64IsWrappedAtSeventySixCharacters) {
  EXPECT_EQ(base64_crlf_lines(""), "");
  EXPECT_EQ(base64_crlf_lines(std::string(76, 'A')), std::string(76, 'A'));
  EXPECT_EQ(base64_crlf_lines(std::string(77, 'A')), std::string(76, 'A') + "\r\nA");
  EXPECT_EQ(base64_crlf_lines(std::string(152, 'A')),
            std::string(76, 'A') + "\r\n" + std::string(76, 'A'));
}

TEST(DraftClock, DateTimestampAndMessageId) {
  using namespace std::chrono;
  // 2024-03-05 08:07:03 UTC, a Tuesday.
  const system_clock::time_point t{seconds{1709626023}};
  // The day of the month has no leading zero, as the 5 here shows; hours, minutes and seconds are
  // padded to two digits.
  EXPECT_EQ(draft_date_text(t), "Tue, 5 Mar 2024 08:07:03 +0000");
  EXPECT_EQ(draft_date_text(t + days{7}), "Tue, 12 Mar 2024 08:07:03 +0000");
  // The timestamp counts nanoseconds since the epoch: 1709626023 seconds times 10^9, plus 5. A
  // time before the epoch gives 0 and does not wrap to a huge unsigned number.
  EXPECT_EQ(draft_timestamp(t + nanoseconds{5}), 1709626023000000005u);
  EXPECT_EQ(draft_timestamp(system_clock::time_point{seconds{-1}}), 0u);

  // The number is written in hexadecimal, 255 as ff, followed by what stands after the first '@'
  // up to a second one. Without an '@' the word "local" takes that place, while "me@" leaves it
  // empty.
  EXPECT_EQ(draft_message_id(255, "me@example.com"), "<ff.example.com@zelvo-all>");
  EXPECT_EQ(draft_message_id(255, "nobody"), "<ff.local@zelvo-all>");
  EXPECT_EQ(draft_message_id(255, "me@"), "<ff.@zelvo-all>");
  EXPECT_EQ(draft_message_id(255, "a@b.org@c.org"), "<ff.b.org@zelvo-all>");
}

// The empty HTML body still gets its own part, seen as the two blank lines before the closing
// boundary. The number 0xabc appears in both the boundary and the Message-ID, and Bcc recipients
// are written into the text.
TEST(DraftText, WithoutAttachmentsBothBodiesInAnAlternative) {
  SendRequest r = request();
  r.from.name = "Me";
  r.to = {{"", "a@x.org"}, {"Jo", "jo@y.org"}};
  r.bcc = {{"", "hidden@z.org"}};
  r.html_body = "";
  auto text = build_draft_message(r, 0xabc, "Tue, 5 Mar 2024 08:07:03 +0000");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text,
            "From: Me <me@example.com>\r\n"
            "To: a@x.org, Jo <jo@y.org>\r\n"
            "Bcc: hidden@z.org\r\n"
            "Subject: Plans\r\n"
            "Date: Tue, 5 Mar 2024 08:07:03 +0000\r\n"
            "Message-ID: <abc.example.com@zelvo-all>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/alternative; boundary=\"alt_abc\"\r\n"
            "\r\n"
            "--alt_abc\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "aGk=\r\n"
            "--alt_abc\r\n"
            "Content-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "\r\n"
            "--alt_abc--");
}

TEST(DraftText, AttachmentsInAMixedPartWithTheirOwnEncodings) {
  SendRequest r = request();
  r.subject = "";
  r.attachments = {
      // URL-safe text is kept as the page sent it; only attached messages are decoded.
      AttachmentData{"a.bin", "application/octet-stream", "_-8"},
      AttachmentData{"fwd.eml", "message/rfc822", "U3ViamVjdDogaW5uZXINCg0KYm9keQ=="},
      AttachmentData{"évé\"\r\nX-Evil: 1.txt", "text/plain\r\nX-Evil: 2", "aGk="},
  };
  auto text = build_draft_message(r, 1, "Tue, 5 Mar 2024 08:07:03 +0000");
  ASSERT_TRUE(text.ok()) << text.error();
  const std::string mixed = "mix_1_1f";
  // Only the text before the first blank line is searched, since the attached message further down
  // has a "Subject: inner" of its own.
  EXPECT_EQ(text->substr(0, text->find("\r\n\r\n")).find("Subject:"), std::string::npos)
      << "an empty subject is left out";
  EXPECT_NE(
      text->find("Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n--" + mixed +
                 "\r\nContent-Type: multipart/alternative; boundary=\"alt_1\"\r\n\r\n"
                 "--alt_1\r\n"),
      std::string::npos);
  EXPECT_NE(text->find("--alt_1--\r\n--" + mixed +
                       "\r\n"
                       "Content-Type: application/octet-stream\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n_-8\r\n"),
            std::string::npos);
  // The base64 of the attached message is decoded and its lines stand in the text as they are,
  // hence 8bit in place of base64.
  EXPECT_NE(text->find("Content-Type: message/rfc822\r\nContent-Transfer-Encoding: 8bit\r\n"
                       "Content-Disposition: attachment; filename=\"fwd.eml\"\r\n\r\n"
                       "Subject: inner\r\n\r\nbody\r\n"),
            std::string::npos);
  EXPECT_EQ(text->find("\nX-Evil"), std::string::npos) << *text;
  // The bodies of the alternative spell the charset "UTF-8", so the lower-case form can only come
  // from the third attachment, whose type held a line break.
  EXPECT_NE(text->find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_TRUE(text->ends_with("--" + mixed + "--\r\n"));

  // The whole is a message a MIME parser takes apart into the expected parts.
  ensure_gmime_ready();
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text->data(), text->size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  ASSERT_NE(message, nullptr);
  GMimeObject* top = g_mime_message_get_mime_part(message);
  ASSERT_TRUE(GMIME_IS_MULTIPART(top));
  // Four parts: the alternative with both bodies, then the three attachments. Index 3 is therefore
  // the last attachment.
  EXPECT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(top)), 4);
  GMimeObject* third = g_mime_multipart_get_part(GMIME_MULTIPART(top), 3);
  // Only the start of the name is compared, because the quote and line break after it are not kept
  // as given in the header.
  EXPECT_TRUE(std::string(g_mime_part_get_filename(GMIME_PART(third))).starts_with("évé"));
  // The parts fetched above are owned by the message and go with it, so they get no release of
  // their own.
  g_object_unref(message);
  g_object_unref(parser);
  g_object_unref(stream);
}

// The text has 10 characters and lacks the padding that base64 needs to reach a multiple of four.
// As an attached message has to be decoded, the whole build fails instead of leaving the part out.
TEST(DraftText, AnAttachedMessageThatIsNotBase64StopsTheDraft) {
  SendRequest r = request();
  r.attachments = {AttachmentData{"fwd.eml", "message/rfc822", "U3ViamVjdA"}};
  auto text = build_draft_message(r, 1, "Tue, 5 Mar 2024 08:07:03 +0000");
  ASSERT_FALSE(text.ok());
  EXPECT_TRUE(text.error().starts_with("attachment decode: ")) << text.error();
}

}  // namespace
}  // namespace zelvo::mail
