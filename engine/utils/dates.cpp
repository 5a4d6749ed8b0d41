/*
 * Reads dates in compact, ISO and mail-header form and turns them into calendar fields or
 * milliseconds since 1970, and writes them back as text. `parse_any_date` tries the readers in
 * turn. They collect a `DateParts`, have `valid` check its ranges and convert it with
 * `to_epoch_ms`, subtracting a zone offset where the form has one. `days_from_civil` and
 * `from_epoch_ms` do opposite calendar arithmetic with the same constants, so they must change
 * together.
 */
#include "engine/utils/dates.h"

#include <array>
#include <cstdio>

#include "engine/utils/text_case.h"

namespace zelvo::engine::utils {
namespace {

// Tests the bounds before reading, so callers may pass positions beyond the end. `out` changes
// only on success.
bool digits_at(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// Checks each field by itself, not the day against its month. Hour 24 and second 60 pass, and
// `to_epoch_ms` carries them over: 24:00 becomes 00:00 of the next day.
bool valid(const DateParts& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
         d.hour <= 24 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 60;
}

// Only the first three letters count, so "Jan" and "january" both give 1. A result of 0 means no
// month.
int month_from_name(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() < 3) return 0;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (iequals_ascii(name.substr(0, 3), kNames[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Zone offset in minutes of "+0100", "-05:00", "Z", "GMT", "UT", "EST" and the other RFC 822 names.
std::optional<int> zone_offset(std::string_view z) {
  // A missing zone counts as UTC, which lets `parse_iso` pass whatever follows the time, even
  // nothing.
  if (z.empty() || iequals_ascii(z, "Z") || iequals_ascii(z, "GMT") || iequals_ascii(z, "UT") ||
      iequals_ascii(z, "UTC")) {
    return 0;
  }
  if (z[0] == '+' || z[0] == '-') {
    int h = 0, m = 0;
    std::string digits;
    for (char c : z.substr(1)) {
      if (c >= '0' && c <= '9')
        digits.push_back(c);
      else if (c != ':')
        return std::nullopt;
    }
    if (digits.size() == 4) {
      // The results can be ignored, because `digits` holds nothing but digits and its length was
      // just checked. "+0530" gives 5 * 60 + 30 = 330.
      digits_at(digits, 0, 2, h);
      digits_at(digits, 2, 2, m);
    } else if (digits.size() == 2) {
      digits_at(digits, 0, 2, h);
    } else {
      return std::nullopt;
    }
    const int minutes = h * 60 + m;
    return z[0] == '-' ? -minutes : minutes;
  }
  struct Named {
    std::string_view name;
    int hours;
  };
  static constexpr Named kNamed[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                     {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const Named& n : kNamed) {
    if (iequals_ascii(z, n.name)) return n.hours * 60;
  }
  return std::nullopt;
}

// ISO 8601: YYYY-MM-DD, optionally T or space, HH:MM[:SS[.fraction]], optional zone.
std::optional<std::int64_t> parse_iso(std::string_view s) {
  DateParts d;
  // The length test must come first; it keeps `s[4]` and `s[7]` in range.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!digits_at(s, 0, 4, d.year) || !digits_at(s, 5, 2, d.month) || !digits_at(s, 8, 2, d.day)) {
    return std::nullopt;
  }
  std::size_t pos = 10;
  int ms = 0;
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
    ++pos;
    // `digits_at` only proves that the two hour digits exist, so the colon's position needs its
    // own bounds test.
    if (!digits_at(s, pos, 2, d.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !digits_at(s, pos + 3, 2, d.minute)) {
      return std::nullopt;
    }
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits_at(s, pos + 1, 2, d.second)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        // Weights the digits 100, 10, 1 and then 0: ".5" gives 500 ms and ".1239" gives 123.
        // Further digits are still consumed, so that the zone is found behind them.
        int scale = 100;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          ms += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
      }
    }
    auto z = zone_offset(trim(s.substr(pos)));
    if (!z) return std::nullopt;
    offset = *z;
  } else if (pos != s.size()) {
    return std::nullopt;
  }
  if (!valid(d)) return std::nullopt;
  // A positive zone is ahead of UTC, so its offset is subtracted: 20:15 at +01:00 is 19:15 UTC.
  return to_epoch_ms(d) + ms - static_cast<std::int64_t>(offset) * 60000;
}

// RFC 5322 dates: [Day,] DD Mon YYYY HH:MM[:SS] [zone] [(comment)].
std::optional<std::int64_t> parse_mail_date(std::string_view s) {
  std::string cleaned;
  int paren = 0;
  // Drops comments in parentheses, nested ones too. Commas become spaces so that "Sun,18 Jan"
  // still splits into tokens.
  for (char c : s) {
    if (c == '(')
      ++paren;
    else if (c == ')' && paren > 0)
      --paren;
    else if (paren == 0)
      cleaned.push_back(c == ',' ? ' ' : c);
  }
  std::array<std::string_view, 8> tokens{};
  std::size_t count = 0;
  std::string_view rest = cleaned;
  while (!rest.empty() && count < tokens.size()) {
    rest = trim_start(rest);
    if (rest.empty()) break;
    std::size_t end = rest.find_first_of(" \t\r\n");
    // The tokens are views into `cleaned`, which must stay unchanged while they are in use.
    tokens[count++] = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  std::size_t i = 0;
  // A first token that is neither a month name nor starts with a digit is taken as the day name
  // and skipped.
  if (count > 0 && month_from_name(tokens[0]) == 0 &&
      !(tokens[0][0] >= '0' && tokens[0][0] <= '9')) {
    ++i;  // day name
  }
  // Day, month, year and time are required; the zone is optional.
  if (count < i + 4) return std::nullopt;
  DateParts d;
  int day = 0;
  if (tokens[i].size() > 2 || !digits_at(tokens[i], 0, tokens[i].size(), day)) return std::nullopt;
  d.day = day;
  d.month = month_from_name(tokens[i + 1]);
  if (d.month == 0) return std::nullopt;
  int year = 0;
  if (tokens[i + 2].size() > 4 || !digits_at(tokens[i + 2], 0, tokens[i + 2].size(), year)) {
    return std::nullopt;
  }
  // Two-digit years split at 50: 26 becomes 2026 and 85 becomes 1985.
  if (tokens[i + 2].size() <= 2) year += year < 50 ? 2000 : 1900;
  d.year = year;
  std::string_view t = tokens[i + 3];
  if (t.size() < 5 || t[2] != ':' || !digits_at(t, 0, 2, d.hour) || !digits_at(t, 3, 2, d.minute)) {
    return std::nullopt;
  }
  // For a time without seconds, such as "20:15", the field keeps its default of 0.
  if (t.size() >= 8 && t[5] == ':' && !digits_at(t, 6, 2, d.second)) return std::nullopt;
  int offset = 0;
  if (count > i + 4) {
    auto z = zone_offset(tokens[i + 4]);
    // An unknown zone is read as UTC here, whereas `parse_iso` rejects the text.
    if (z) offset = *z;
  }
  if (!valid(d)) return std::nullopt;
  return to_epoch_ms(d) - static_cast<std::int64_t>(offset) * 60000;
}

}  // namespace

std::optional<DateParts> parse_compact(std::string_view text) {
  std::string_view t = trim(text);
  const bool utc = !t.empty() && (t.back() == 'Z' || t.back() == 'z');
  std::string kept;
  for (char c : t) {
    // Dropping the separators lets "2026-01-18T20:15:47Z" through as well: it shrinks to the 15
    // characters "20260118T201547". The "Z" is lost here, so `utc` is taken beforehand.
    if ((c >= '0' && c <= '9') || c == 'T') kept.push_back(c);
  }
  DateParts d;
  d.utc = utc;
  if (!digits_at(kept, 0, 4, d.year) || !digits_at(kept, 4, 2, d.month) ||
      !digits_at(kept, 6, 2, d.day)) {
    return std::nullopt;
  }
  const bool has_t = kept.find('T') != std::string::npos;
  // A text that fits neither time layout counts as a whole day: "20260118T2015" has a "T" but only
  // 13 characters, so its time is ignored.
  if (has_t && kept.size() >= 15) {
    if (kept[8] != 'T' || !digits_at(kept, 9, 2, d.hour) || !digits_at(kept, 11, 2, d.minute) ||
        !digits_at(kept, 13, 2, d.second)) {
      return std::nullopt;
    }
    d.has_time = true;
  } else if (!has_t && kept.size() >= 14) {
    if (!digits_at(kept, 8, 2, d.hour) || !digits_at(kept, 10, 2, d.minute) ||
        !digits_at(kept, 12, 2, d.second)) {
      return std::nullopt;
    }
    d.has_time = true;
  }
  if (!valid(d)) return std::nullopt;
  return d;
}

std::string iso_text(const DateParts& d) {
  char buf[40];
  if (!d.has_time) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s", d.year, d.month, d.day,
                  d.hour, d.minute, d.second, d.utc ? "Z" : "");
  }
  return buf;
}

std::string compact_text(const DateParts& d) {
  char buf[48];
  // Writes the time even for a whole day, which comes out as "T000000", unlike `iso_text`.
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d%s", d.year, d.month, d.day, d.hour,
                d.minute, d.second, d.utc ? "Z" : "");
  return buf;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // comes last.
  y -= m <= 2;
  // The calendar repeats every 400 years, or 146097 days. Subtracting 399 makes the division round
  // down for negative years: -1 falls in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day of the March-based year from 0. April 1 is month 1, so (153 + 2) / 5 + 1 - 1 =
  // 31, the length of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01, so that date gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t to_epoch_ms(const DateParts& d) {
  const std::int64_t days =
      days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
  // Ignores `has_time` and `utc`: the fields count as UTC, and a whole day as its midnight.
  return ((days * 24 + d.hour) * 60 + d.minute) * 60000 +
         static_cast<std::int64_t>(d.second) * 1000;
}

DateParts from_epoch_ms(std::int64_t ms) {
  // Rounds down for times before 1970 too: -1 ms becomes second -1, then day -1 with 86399 seconds
  // left, or 23:59:59. Milliseconds are lost.
  std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  std::int64_t rem = secs - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days collected so far, so that dividing by 365 gives a year from 0 to 399
  // within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  DateParts d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month indexes 0 to 9 are March to December, 10 and 11 January and February. The latter two get
  // back the year that `days_from_civil` took off.
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (d.month <= 2));
  d.hour = static_cast<int>(rem / 3600);
  d.minute = static_cast<int>((rem % 3600) / 60);
  d.second = static_cast<int>(rem % 60);
  d.has_time = true;
  d.utc = true;
  return d;
}

std::optional<std::int64_t> parse_any_date(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  // The strict ISO reader goes first. `parse_compact` skips characters it does not know and could
  // misread the digits of a mail date, so it only gets texts that start with a digit and hold no
  // space or "-".
  if (auto iso = parse_iso(t)) return iso;
  if (t.size() >= 8 && t[0] >= '0' && t[0] <= '9' && t.find('-') == std::string_view::npos &&
      t.find(' ') == std::string_view::npos) {
    if (auto c = parse_compact(t)) return to_epoch_ms(*c);
  }
  return parse_mail_date(t);
}

}  // namespace zelvo::engine::utils
