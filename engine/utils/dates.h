// The protocol's compact date-time ("20260118T201547", optionally ending in "Z" for UTC, or eight
// digits for a whole day), ISO texts, mail-header dates, and milliseconds since 1970.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::engine::utils {

struct DateParts {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool has_time = false;
  // The text ended in "Z": the time is UTC.
  bool utc = false;
};

// Reads the compact form: digits and "T" are kept; with a "T" and at least 15 characters the
// time is read from positions 9-14, without one but with 14 digits from positions 8-13, and eight
// digits alone give the whole day. A trailing "Z" marks UTC.
std::optional<DateParts> parse_compact(std::string_view text);

// "2026-01-18T20:15:47" (and "Z" for UTC), or "2026-01-18" for a whole day.
std::string iso_text(const DateParts& d);
// "20260118T201547" (and "Z" for UTC), zero-padded.
std::string compact_text(const DateParts& d);

// Milliseconds since 1970 of a date-time taken as UTC (texts without a zone are read as UTC too).
std::int64_t to_epoch_ms(const DateParts& d);
DateParts from_epoch_ms(std::int64_t ms);

// Any date the engine meets: the compact form, ISO 8601 (with an optional zone), or a mail header
// date ("Sun, 18 Jan 2026 20:15:47 +0100"); the result is milliseconds since 1970.
std::optional<std::int64_t> parse_any_date(std::string_view text);

// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);

}  // namespace zelvo::engine::utils
