/*
 * Finds the Date header of a raw message and rewrites it as the quoted date-time that IMAP uses
 * for a message's internal date. The start of the message is cut down to its header section and
 * then to lines, from which the first Date value is unfolded. Comments are removed before the
 * UTF-8 check and before GMime parses the value. A missing, non-UTF-8 or unparsable date gives
 * nullopt, so the caller has to do without one.
 */
#include "mail/message/internal_date.h"

#include <fmt/format.h>
#include <glib.h>
#include <gmime/gmime.h>

#include <array>
#include <memory>
#include <vector>

#include "mail/message/mime_parts.h"

namespace zelvo::mail {

namespace {

// Bounds the search for large messages; a Date header that starts beyond these bytes is not found.
constexpr size_t kHeaderScanLimit = 8192;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string_view header_section(std::string_view text) {
  if (size_t end = text.find("\r\n\r\n"); end != std::string_view::npos) {
    return text.substr(0, end);
  }
  if (size_t end = text.find("\n\n"); end != std::string_view::npos) {
    return text.substr(0, end);
  }
  // No blank line: the message has headers alone or was cut by the scan limit, so all of it is
  // searched.
  return text;
}

// The lines are views into the section and must not outlive its text. The last line counts even
// without a line feed.
std::vector<std::string_view> header_lines(std::string_view section) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t end = section.find('\n', start);
    std::string_view line =
        section.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + 1;
  }
}

bool is_date_line(std::string_view line) {
  constexpr std::string_view kName = "date:";
  if (line.size() < kName.size()) {
    return false;
  }
  for (size_t i = 0; i < kName.size(); ++i) {
    // The colon is part of the comparison, so "Dated:" does not match; the ASCII lowering does not
    // depend on the locale.
    if (g_ascii_tolower(line[i]) != kName[i]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> date_header_value(std::string_view section) {
  auto lines = header_lines(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!is_date_line(lines[i])) {
      continue;
    }
    std::string value(trim(lines[i].substr(5)));
    for (size_t next = i + 1; next < lines.size(); ++next) {
      std::string_view line = lines[next];
      // A line that starts with a blank or tab continues the value: "Date: Tue," followed by " 5
      // Mar 2024" gives "Tue, 5 Mar 2024". The empty test also guards front().
      if (line.empty() || (line.front() != ' ' && line.front() != '\t')) {
        break;
      }
      value += ' ';
      value += trim(line);
    }
    return value;
  }
  return std::nullopt;
}

// The value with each comment (RFC 5322 section 3.2.2: in parentheses, nested, with quoted
// pairs) replaced by a blank. A comment often names the zone in the sender's own 8-bit character
// set, which says nothing of the date itself. An unclosed comment runs to the end of the value.
std::string without_comments(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  int depth = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char ch = value[i];
    if (depth == 0) {
      if (ch == '(') {
        depth = 1;
      } else {
        out += ch;
      }
    } else if (ch == '\\') {
      // Skips the character after the backslash, so "\)" does not close the comment. A backslash
      // at the very end just ends the loop.
      ++i;
    } else if (ch == '(') {
      // For "(a (b) c)" the depth goes 1, 2, 1, 0, and the one blank is written at the last step.
      ++depth;
    } else if (ch == ')' && --depth == 0) {
      out += ' ';
    }
  }
  return out;
}

struct DateTimeUnref {
  void operator()(GDateTime* dt) const { g_date_time_unref(dt); }
};

}  // namespace

std::optional<std::string> internal_date_from_header(std::string_view message) {
  // Only the Date value has to be text: 8-bit bytes in other headers or in the body (Latin-1
  // mail, a binary part, a character cut by the scan limit) leave it readable.
  std::string_view head = message.substr(0, std::min(message.size(), kHeaderScanLimit));
  auto header = date_header_value(header_section(head));
  if (!header) {
    return std::nullopt;
  }
  const std::string value = without_comments(*header);
  // Given an explicit length, the check also refuses an embedded NUL, which would cut the value
  // short at c_str().
  if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
    return std::nullopt;
  }
  ensure_gmime_ready();
  std::unique_ptr<GDateTime, DateTimeUnref> date(g_mime_utils_header_decode_date(value.c_str()));
  if (!date) {
    return std::nullopt;
  }
  GDateTime* dt = date.get();
  int64_t offset_minutes = g_date_time_get_utc_offset(dt) / G_TIME_SPAN_MINUTE;
  // The sign is taken off before dividing, or both parts would carry it: -210 minutes becomes "-",
  // 3 and 30, written "-0330".
  char sign = offset_minutes < 0 ? '-' : '+';
  if (offset_minutes < 0) {
    offset_minutes = -offset_minutes;
  }
  // The fields stay in the header's own zone, matching the offset printed after them. GLib counts
  // months from 1, hence the index less one: "05-Mar-2024 08:07:03 +0000", with the double quotes
  // included.
  return fmt::format("\"{:02}-{}-{:04} {:02}:{:02}:{:02} {}{:02}{:02}\"",
                     g_date_time_get_day_of_month(dt), kMonths[g_date_time_get_month(dt) - 1],
                     g_date_time_get_year(dt), g_date_time_get_hour(dt), g_date_time_get_minute(dt),
                     g_date_time_get_second(dt), sign, offset_minutes / 60, offset_minutes % 60);
}

}  // namespace zelvo::mail
