// The line-level text of iCalendar (RFC 5545) and vCard 3.0 (RFC 2426), shared by their readers
// and writers: unfolding, content-line parsing, TEXT escaping, folding at 75 octets, and a few
// small value helpers of the calendar side. Pure functions over UTF-8 text; none fails.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::dav {

// One logical content line: NAME;PARAM=value;...:value
struct ContentLine {
  std::string name;                           // upper-cased (ASCII); a group prefix stays
  std::map<std::string, std::string> params;  // upper-cased keys; outer quotes removed; last wins
  std::string_view value;                     // the text after the colon, unchanged
};

// Splits at LF, drops trailing CRs and empty pieces, and joins a piece that starts with a space
// or tab to the previous logical line (without that one character).
std::vector<std::string> unfold_lines(std::string_view text);

// Cuts at every `separator` outside double quotes; quotes stay. Never empty.
std::vector<std::string_view> split_unquoted(std::string_view text, char separator);

// The line's name, parameters and value; `value` points into `line`.
ContentLine parse_content_line(std::string_view line);

// TEXT value to plain text: "\n" and "\N" give LF, a backslash before any other character gives
// that character, a final lone backslash stays.
std::string ical_unescape_text(std::string_view value);

// Plain text to a TEXT value: LF as "\n", CR dropped, comma, semicolon and backslash escaped.
std::string ical_escape_text(std::string_view text);

// A parameter value: double quotes removed, then quoted when it holds a comma, colon or semicolon.
std::string ical_param_value(std::string_view text);

// Appends the content line folded into physical lines of at most 75 octets (never inside a UTF-8
// character), each continuation starting with a space, and a final CR LF.
void push_folded_line(std::string& out, std::string_view line);

// Whether a line "UID...:<uid>" (upper-case UID, value trimmed) carries exactly `uid`, as
// written or as TEXT with its escapes ("a\;b" carries "a;b").
bool text_has_uid(std::string_view text, std::string_view uid);

// The calendar address without white space around it and without a "mailto:" prefix (any case).
std::string_view strip_mailto(std::string_view address);

// The text before the first "T" (the date of a DATE-TIME), or the whole text.
std::string date_part(std::string_view value);

// A range bound from the page as YYYYMMDDTHHMMSSZ: its first 14 digits, zero-padded, taken as UTC.
std::string ics_utc_stamp(std::string_view bound);

// The text without its CR and LF characters, for a value written unescaped into a content line:
// a line break there would end the line and let the rest be read as lines of their own.
std::string without_cr_lf(std::string_view text);

// The text without CR, LF and space characters: a base64 value as one unbroken run of symbols.
std::string without_cr_lf_or_spaces(std::string_view text);

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// Full Unicode case mapping of valid UTF-8 text (ASCII mapping for anything else).
std::string unicode_upper_case(std::string_view text);
std::string unicode_lower_case(std::string_view text);

}  // namespace zelvo::dav
