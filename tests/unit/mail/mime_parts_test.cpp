// The shared part walk: part numbers, part contents, the RFC 8621 body lists and the attachment
// list of get_message.
#include <gtest/gtest.h>

#include "mail/message/mime_parts.h"
#include "mail/message/mime_parts_html.h"

namespace zelvo::mail {
namespace {

// Test messages are written with LF line ends; mail travels with CR LF.
std::string crlf(std::string_view text) {
  // The text must hold bare LF only, since a CR already present would be doubled.
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// The parsed message is moved out of the optional, which ends with this function. The text must
// not be empty, as an empty one gives no message.
MimeMessage parse(std::string_view text) {
  auto m = MimeMessage::parse(crlf(text));
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

// The headers begin directly after the opening parenthesis. A line break there would be an empty
// first line, which ends the header block before it has begun.
const char* kMixedWithPdf = R"(From: Ann <ann@example.com>
Subject: report
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary=XX

--XX
Content-Type: text/plain; charset=utf-8

See the report.
--XX
Content-Type: application/pdf; name=a.pdf
Content-Disposition: attachment; filename=a.pdf
Content-Transfer-Encoding: base64

JVBERi0xLjQKJeLjz9MK
--XX--
)";

// The largest 64-bit number is still an index, and the number after it is refused and does not
// wrap to 0. Spaces are refused on either side, and a plus needs digits after it.
TEST(PartIndex, OptionalPlusThenDigitsOnly) {
  EXPECT_EQ(parse_part_index("2"), 2u);
  EXPECT_EQ(parse_part_index("+07"), 7u);
  EXPECT_EQ(parse_part_index("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "+", "-1", " 2", "2 ", "1a", "abc", "18446744073709551616", "raw"}) {
    EXPECT_FALSE(parse_part_index(bad).has_value()) << bad;
  }
}

TEST(MimeMessage, NothingWithoutAMessage) {
  EXPECT_FALSE(MimeMessage::parse("").has_value());
}

// The container takes number 0, so its children start at 1. A container has empty content, while a
// number past the last part has none at all; callers can tell the two apart.
TEST(MimeStructure, PartsAreNumberedInOrderWithTheContainerFirst) {
  auto m = parse(kMixedWithPdf);
  const auto& s = m.structure();
  ASSERT_EQ(s.part_count(), 3u);
  EXPECT_EQ(s.part_content(0), "");  // the container
  // The line break before a boundary belongs to the boundary, so the text comes without one at its
  // end.
  EXPECT_EQ(s.part_content(1), "See the report.");
  EXPECT_EQ(s.part_content(2), std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
  EXPECT_FALSE(s.part_content(3).has_value());

  auto a = s.attachments();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].id, "2");
  EXPECT_EQ(a[0].filename, "a.pdf");
  EXPECT_EQ(a[0].content_type, "application/pdf");
  // The size is that of the decoded content: 20 base64 characters give 15 bytes.
  EXPECT_EQ(a[0].size, 15u);
  EXPECT_FALSE(a[0].content_id.has_value());
  EXPECT_FALSE(a[0].is_inline);
  EXPECT_EQ(s.longest_text_body(), "See the report.");
}

// Without a container the single part itself has number 0. No boundary follows, so the final line
// break stays in the content. In the HTML each CR LF pair becomes one "<br>", not two, and markup
// characters are escaped so that "<two>" stays visible text.
TEST(MimeStructure, PlainMessageGetsItsTextRenderedAsHtml) {
  auto m = parse("Subject: hi\n\nline one & <two>\nline two\n");
  const auto& s = m.structure();
  ASSERT_EQ(s.part_count(), 1u);
  EXPECT_EQ(s.part_content(0), crlf("line one & <two>\nline two\n"));
  EXPECT_EQ(s.longest_text_body(), crlf("line one & <two>\nline two\n"));
  EXPECT_EQ(s.longest_html_body(),
            "<html><body>line one &amp; &lt;two&gt;<br>line two<br></body></html>");
  EXPECT_TRUE(s.attachments().empty());
}

// The HTML part is much longer than the text part, so a choice across both kinds would return it
// for the text body as well.
TEST(MimeStructure, AlternativeGivesEachListItsOwnKind) {
  std::string html(900, 'h');
  auto m = parse(
      "Content-Type: multipart/alternative; boundary=A\n\n--A\n"
      "Content-Type: text/plain\n\n" +
      std::string(20, 't') +
      "\n--A\n"
      "Content-Type: text/html\n\n<p>" +
      html + "</p>\n--A--\n");
  EXPECT_EQ(m.structure().longest_text_body(), std::string(20, 't'));
  EXPECT_EQ(m.structure().longest_html_body(), "<p>" + html + "</p>");
}

// The second body has 50 characters against 10 and is chosen although it comes later. The index of
// text_body_at counts text bodies and not parts: index 0 here is part 1, and index 2 is past the
// end.
TEST(MimeStructure, TheLongestOfSeveralTextBodiesWins) {
  auto m = parse(
      "Content-Type: multipart/mixed; boundary=B\n\n--B\n"
      "Content-Type: text/plain\n\n" +
      std::string(10, 'a') +
      "\n--B\n"
      "Content-Type: text/plain\n\n" +
      std::string(50, 'b') + "\n--B--\n");
  EXPECT_EQ(m.structure().longest_text_body(), std::string(50, 'b'));
  EXPECT_EQ(m.structure().text_body_at(0), std::string(10, 'a'));
  EXPECT_FALSE(m.structure().text_body_at(2).has_value());
}

TEST(MimeStructure, HtmlOnlyMessageGetsItsHtmlReadAsText) {
  // The literal is split after the second hex escape, because the "e" that follows is a hex digit
  // and would be read as part of the escape.
  auto m = parse(
      "Content-Type: text/html; charset=iso-8859-1\n\n"
      "<html><head><title>T</title><style>p{}</style></head>"
      "<body><p>Gr\xfc\xdf"
      "e &amp; mehr</p><p>zwei<br>drei</p></body></html>\n");
  // The Latin-1 bytes come out as UTF-8. The title and the style rules are not text of the page
  // and are left out; a paragraph end gives an empty line, and "<br>" gives a single line break.
  EXPECT_EQ(m.structure().longest_text_body(), "Grüße & mehr\n\nzwei\ndrei");
  // The part content is converted to UTF-8 too, but keeps its markup.
  EXPECT_NE(m.structure().part_content(0)->find("<p>Grüße"), std::string::npos);
}

// Part 1 is the HTML body, so the six attachments are parts 2 to 7. The file name in
// Content-Disposition wins over the name in Content-Type, whichever header comes first, and
// encoded names are decoded.
TEST(MimeStructure, FileNamesContentIdsAndTypesFromThePartHeaders) {
  auto m = parse(R"(Content-Type: multipart/related; boundary=R

--R
Content-Type: text/html

<img src="cid:img1">
--R
Content-Type: image/png
Content-ID:  <img1> 
Content-Transfer-Encoding: base64

iVBORw0K
--R
Content-Type: application/pdf; name=a.pdf
Content-Disposition: attachment; filename=b.pdf

x
--R
Content-Disposition: attachment; filename=c.pdf
Content-Type: application/pdf; name=d.pdf

y
--R
Content-Type: text; name=t.txt

plain
--R
Content-Type: application/x-thing
Content-Disposition: INLINE; filename*=UTF-8''%C3%A4.bin

z
--R
Content-Disposition: attachment; filename="=?UTF-8?B?w7YucGRm?="

no content type
--R--
)");
  auto a = m.structure().attachments();
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0].id, "2");
  // The image has no file name in either header, so its content id serves as one, without the
  // angle brackets and the spaces around them.
  EXPECT_EQ(a[0].filename, "img1");
  EXPECT_EQ(a[0].content_id, "img1");
  EXPECT_TRUE(a[0].is_inline);
  EXPECT_EQ(a[0].content_type, "image/png");
  EXPECT_EQ(a[0].size, 6u);
  EXPECT_EQ(a[1].filename, "b.pdf");
  EXPECT_EQ(a[2].filename, "c.pdf");
  EXPECT_EQ(a[3].filename, "t.txt");
  // A type without a subtype is completed with "octet-stream", and the part is then listed as an
  // attachment and not used as a text body. A part with no type at all, the last one, becomes
  // "application/octet-stream".
  EXPECT_EQ(a[3].content_type, "text/octet-stream");
  EXPECT_EQ(a[4].filename, "ä.bin");
  // The disposition is compared without regard to case.
  EXPECT_TRUE(a[4].is_inline);
  EXPECT_EQ(a[5].filename, "ö.pdf");
  EXPECT_EQ(a[5].content_type, "application/octet-stream");
  EXPECT_EQ(a[5].id, "7");
}

// The first attached message has no Subject, a quoted sender and a group of recipients; the second
// has an encoded subject and parts of its own.
TEST(MimeStructure, AnAttachedMessageIsOnePartWithItsInnerEmail) {
  auto m = parse(R"(Content-Type: multipart/mixed; boundary=M

--M
Content-Type: text/plain

outer
--M
Content-Type: message/rfc822
Content-Disposition: attachment; filename=fwd.eml

From: "Doe, J" <j@example.com>
To: team: a@example.com, Bob <b@example.com>;
Cc: c@example.com
Date: Tue, 1 Oct 2024 09:30:00 +0200

inner text
--M
Content-Type: message/rfc822
Content-Disposition: attachment; filename=utc.eml
Subject: =?UTF-8?B?w6Q=?=

Subject: =?UTF-8?B?w6Q=?=
Date: Tue, 1 Oct 2024 07:30:00 +0000
Content-Type: multipart/mixed; boundary=I

--I
Content-Type: text/html

<b>inner</b>
--I
Content-Type: application/pdf; name=x.pdf

x
--I--
--M--
)");
  const auto& s = m.structure();
  // The four are the container, the text and the two attached messages.
  ASSERT_EQ(s.part_count(), 4u);  // nothing inside an attached message is numbered
  EXPECT_EQ(s.part_content(2), "");
  auto a = s.attachments();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].id, "2");
  EXPECT_EQ(a[0].content_type, "message/rfc822");
  EXPECT_GT(a[0].size, 50u);
  ASSERT_TRUE(a[0].inner_email.has_value());
  const auto& inner = *a[0].inner_email;
  // A missing Subject is replaced by a fixed text and not left empty.
  EXPECT_EQ(inner.subject, "(No Subject)");
  EXPECT_EQ(inner.from, "Doe, J <j@example.com>");
  // The group name "team" is dropped and its members are listed like ordinary recipients.
  EXPECT_EQ(inner.to, "a@example.com, Bob <b@example.com>");
  EXPECT_EQ(inner.cc, "c@example.com");
  EXPECT_EQ(inner.date, "2024-10-01T09:30:00+02:00");
  EXPECT_EQ(inner.text_body, "inner text");
  EXPECT_TRUE(inner.attachments.empty());
  ASSERT_TRUE(a[1].inner_email.has_value());
  EXPECT_EQ(a[1].inner_email->subject, "ä");
  // A zero offset is written as "Z"; the first message keeps its "+02:00".
  EXPECT_EQ(a[1].inner_email->date, "2024-10-01T07:30:00Z");
  EXPECT_EQ(a[1].inner_email->html_body, "<b>inner</b>");
  // The inner message has only an HTML body, so its text is derived from that, as for an outer
  // message.
  EXPECT_EQ(a[1].inner_email->text_body, "inner");
  // The inner message does carry a PDF, but attachments inside an attached message are not
  // reported.
  EXPECT_TRUE(a[1].inner_email->attachments.empty());
}

// An unknown entity and a lone "&" stay as written. Runs of white space shrink to one space and
// vanish at both ends. Empty blocks add nothing: two empty divs between "a" and "b" still leave
// just one empty line.
TEST(HtmlToText, DropsMarkupKeepsTextAndLineStructure) {
  struct Row {
    std::string html;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"<p>one</p><p>two</p>", "one\n\ntwo"},
      {"a<br>b<br/>c", "a\nb\nc"},
      {"<script>alert(1)</script>shown", "shown"},
      {"x &lt;y&gt; &#228;&#xE4; &unknown; &", "x <y> ää &unknown; &"},
      {"  lots   of\n\n  space ", "lots of space"},
      {"<!-- hidden -->seen", "seen"},
      {"<div>a</div><div></div><div></div><div>b</div>", "a\n\nb"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(html_to_text(row.html), row.text) << row.html;
  }
}

}  // namespace
}  // namespace zelvo::mail
