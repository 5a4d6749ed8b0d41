/*
 * Checks the text layer under the calendar and contact formats: unfolding and folding lines,
 * cutting them into name, parameters and value, escaping text, and small helpers for dates,
 * addresses and case. Most tests are tables of input and exact output that pin down odd input as
 * well as the regular form. Two of them run a pair of functions against each other, escape with
 * unescape and fold with unfold, and expect the input back.
 */
#include "dav/text/content_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"

namespace zelvo::dav {
namespace {

using Lines = std::vector<std::string>;

TEST(UnfoldLines, JoinsContinuationsAndDropsEmptyPieces) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // A continuation loses just one blank, so a second one stays in the text. An empty line is
  // dropped without ending the line before it, a first line with a leading blank has nothing to
  // join and keeps it, and a lone CR inside a line is no break.
  const std::vector<Case> cases = {
      {"BEGIN:VEVENT\r\nSUMMARY:Lon\r\n g\r\n\tday\r\nEND:VEVENT\r\n",
       {"BEGIN:VEVENT", "SUMMARY:Longday", "END:VEVENT"}},
      {"A\r\n\r\n B", {"AB"}},
      {" A\nB", {" A", "B"}},
      {"X\r\r\n", {"X"}},
      {"", {}},
      {"A\n  two blanks", {"A two blanks"}},
      {"A\rB\nC", {"A\rB", "C"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dav::unfold_lines(c.text), c.lines) << c.text;
}

TEST(SplitUnquoted, CutsOutsideQuotesOnly) {
  auto pieces = dav::split_unquoted("a;\"b;c\";d", ';');
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "\"b;c\"");
  EXPECT_EQ(pieces[2], "d");
  // Empty input gives one empty piece, not none, so a caller can rely on a first piece.
  EXPECT_EQ(split_unquoted("", ';'), std::vector<std::string_view>{""});
  EXPECT_EQ(split_unquoted("a;", ';'), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(split_unquoted("a\";b;c", ';').size(), 1u);  // an unbalanced quote cuts no more
}

TEST(ParseContentLine, NameParametersAndValue) {
  auto line =
      dav::parse_content_line("ATTENDEE;CN=\"Sales: North\";ROLE=REQ-PARTICIPANT:mailto:desk");
  EXPECT_EQ(line.name, "ATTENDEE");
  EXPECT_EQ(line.params.at("CN"), "Sales: North");
  EXPECT_EQ(line.params.at("ROLE"), "REQ-PARTICIPANT");
  EXPECT_EQ(line.value, "mailto:desk");

  // Names of properties and parameters are put in upper case, while values keep theirs: VALUE is
  // found, and it holds date in lower case.
  line = parse_content_line("dtstart;value=date:20250105");
  EXPECT_EQ(line.name, "DTSTART");
  EXPECT_EQ(line.params.at("VALUE"), "date");
  EXPECT_EQ(line.value, "20250105");

  // The later of two equal parameters wins, and B is left out because it has no equals sign.
  line = parse_content_line("X;A=1;A=2;B:v");
  EXPECT_EQ(line.params.size(), 1u);
  EXPECT_EQ(line.params.at("A"), "2");

  // Without a colon the whole line becomes the name, in its original case, and the value is empty.
  line = parse_content_line("no colon here");
  EXPECT_EQ(line.name, "no colon here");
  EXPECT_TRUE(line.params.empty());
  EXPECT_EQ(line.value, "");

  line = parse_content_line(":v");
  EXPECT_EQ(line.name, "");
  EXPECT_EQ(line.value, "v");

  // A list of types stays one string; splitting at the comma is left to the caller.
  line = parse_content_line("TEL;TYPE=work,voice:1");
  EXPECT_EQ(line.params.at("TYPE"), "work,voice");
  EXPECT_EQ(line.value, "1");

  // The group prefix stays part of the name, and a parameter with an empty name is kept under the
  // empty key.
  line = parse_content_line("item1.EMAIL;=x:a@b");
  EXPECT_EQ(line.name, "ITEM1.EMAIL");
  EXPECT_EQ(line.params.at(""), "x");
}

TEST(TextEscaping, UnescapeAndEscape) {
  // Before a character with no escape of its own the backslash is just dropped, so \t gives the
  // letter t and not a tab.
  EXPECT_EQ(dav::ical_unescape_text("a\\nb\\Nc\\,d\\;e\\:f\\\\g\\th"), "a\nb\nc,d;e:f\\gth");
  EXPECT_EQ(dav::ical_unescape_text("end\\"), "end\\");
  EXPECT_EQ(dav::ical_unescape_text("cr\rstays"), "cr\rstays");
  // CR LF becomes a single \n escape, and colons and quotes need none in text values.
  EXPECT_EQ(dav::ical_escape_text("a;b,c\\d\r\ne: \"q\""), "a\\;b\\,c\\\\d\\ne: \"q\"");
  const std::string text = "Sales, North; \\ line\nnext";
  EXPECT_EQ(dav::ical_unescape_text(dav::ical_escape_text(text)), text);
}

TEST(ParamValue, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(dav::ical_param_value("Sales, North"), "\"Sales, North\"");
  // Quotes cannot appear inside a parameter value, so they are removed; what is left has no
  // special character and is not quoted.
  EXPECT_EQ(dav::ical_param_value("a \"quoted\" name"), "a quoted name");
  EXPECT_EQ(dav::ical_param_value("report.pdf"), "report.pdf");
  EXPECT_EQ(dav::ical_param_value("x:y"), "\"x:y\"");
}

TEST(PushFoldedLine, FoldsAt75OctetsWithoutSplittingCharacters) {
  std::string out;
  dav::push_folded_line(out, std::string(75, 'a'));
  EXPECT_EQ(out, std::string(75, 'a') + "\r\n");

  out.clear();
  // The limit counts the octets without the line end: 75 fit, and the 76th moves to a continuation
  // line.
  push_folded_line(out, std::string(76, 'a'));
  EXPECT_EQ(out, std::string(75, 'a') + "\r\n a\r\n");

  out.clear();
  push_folded_line(out, std::string(74, 'a') + "é");  // the 2-octet é would end at octet 76
  EXPECT_EQ(out, std::string(74, 'a') + "\r\n é\r\n");

  // The line is appended to what is there, and an empty one still adds its line end.
  out = "kept";
  push_folded_line(out, "");
  EXPECT_EQ(out, "kept\r\n");

  // Continuation lines carry at most 74 octets after their space, and unfolding gives it back.
  const std::string line = "SUMMARY:" + std::string(300, 'x') + "ü€𝄞";
  out.clear();
  // The line has 317 octets: 75 on the first line, three times 74 and a last piece of 20.
  push_folded_line(out, line);
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find("\r\n", start);
    EXPECT_LE(end - start, 75u);
    start = end + 2;
  }
  EXPECT_EQ(dav::unfold_lines(out), Lines{line});
}

TEST(TextHasUid, MatchesTrimmedValueOfUpperCaseUidLines) {
  EXPECT_TRUE(dav::text_has_uid("BEGIN:VEVENT\r\nUID;X-A=1:abc\r\n", "abc"));
  EXPECT_TRUE(dav::text_has_uid("UID:  abc \r\n", "abc"));
  // Only UID in capitals matches, unlike in parse_content_line, which accepts either case.
  EXPECT_FALSE(dav::text_has_uid("uid:abc\r\n", "abc"));
  EXPECT_FALSE(dav::text_has_uid("UID:abcd\r\n", "abc"));
  // The text is unfolded before comparing, so a uid broken across two lines is found.
  EXPECT_TRUE(dav::text_has_uid("UID:long-\r\n uid-folded\r\n", "long-uid-folded"));
}

TEST(ValueHelpers, StripMailtoDatePartAndStamp) {
  EXPECT_EQ(dav::strip_mailto("  MAILTO:desk "), "desk");
  EXPECT_EQ(dav::strip_mailto("mailto:"), "");
  EXPECT_EQ(dav::strip_mailto("desk"), "desk");
  EXPECT_EQ(dav::date_part("20250105T093000Z"), "20250105");
  EXPECT_EQ(dav::date_part("20250105"), "20250105");
  EXPECT_EQ(dav::ics_utc_stamp("2025-03-01T08:30:00.000Z"), "20250301T083000Z");
  // A date without a time is taken as midnight, and text without digits, as below, gives zeros
  // throughout.
  EXPECT_EQ(dav::ics_utc_stamp("20250301"), "20250301T000000Z");
  EXPECT_EQ(dav::ics_utc_stamp("2025-03-01T08:30:00+02:00"), "20250301T083000Z");
  EXPECT_EQ(dav::ics_utc_stamp("none"), "00000000T000000Z");
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(dav::trim_white_space("\u00a0\t x y \u3000\r\n"), "x y");
  EXPECT_EQ(dav::trim_white_space("\u200bx"), "\u200bx");  // a zero-width space is not white space
  EXPECT_EQ(dav::trim_white_space("   "), "");
  EXPECT_EQ(dav::trim_white_space("é"), "é");
}

TEST(CaseMapping, AsciiAndUnicode) {
  EXPECT_EQ(base::ascii_upper("straße"), "STRAßE");
  // Unicode mapping turns ß into SS and can change the length, while the ASCII version above
  // leaves it alone.
  EXPECT_EQ(dav::unicode_upper_case("straße"), "STRASSE");
  EXPECT_EQ(dav::unicode_lower_case("ÉCOLE"), "école");
  EXPECT_EQ(dav::without_cr_lf("a\r\nb\nc"), "abc");
  // Spaces go along with the line ends, but a tab stays.
  EXPECT_EQ(dav::without_cr_lf_or_spaces(" QU\r\n JD\tRA== "), "QUJD\tRA==");
}

}  // namespace
}  // namespace zelvo::dav
