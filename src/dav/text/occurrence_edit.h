// Changing one occurrence of a recurring event inside its stored object, and keeping the series'
// exceptions in step when the series moves: overrides (RECURRENCE-ID, RFC 5545 section 3.8.4.4)
// and EXDATEs, written as text so that every other line stays as the server had it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::dav {

// The stored object with an override for that instance of the series: a copy of the series'
// component without its recurrence (RRULE, RDATE, EXRULE, EXDATE), at the instance's times, with
// RECURRENCE-ID in the zone of the series' DTSTART; added at the end of the VCALENDAR.
std::string with_new_override(std::string_view stored, std::string_view recurrence_id);

// The stored object without that occurrence: its override removed, and an EXDATE for it in the
// series with a new DTSTAMP and a raised SEQUENCE. Nothing when no VEVENT would remain.
std::optional<std::string> without_occurrence(std::string_view stored,
                                              std::string_view recurrence_id);

// The stored object whose overrides' RECURRENCE-IDs and the series' EXDATEs moved by the wall-clock
// distance from `from` to `to` (the series' old and new DTSTART values), so that each still names
// the instance it named. Unchanged when the two are not of one kind (both dates or both
// date-times) or are equal.
std::string with_exceptions_moved(std::string_view stored, std::string_view from,
                                  std::string_view to);

}  // namespace zelvo::dav
