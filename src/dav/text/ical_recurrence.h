// The occurrences of a calendar object resource within a time range: the series expanded with
// libical (RRULE, RDATE, EXDATE, time zones by TZID from the resource's VTIMEZONE or libical's
// own), each overridden instance (RECURRENCE-ID) shown as the override says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/calendar_event.h"

namespace zelvo::dav {

// One occurrence: the event record with the occurrence's start and end, and the RECURRENCE-ID of
// the override it comes from (empty for the master and its plain instances). The record's
// `recurrence_id` names the occurrence for a later change: the override's RECURRENCE-ID, or the
// instance's original start in the form and zone of the series' DTSTART; none for a single event.
struct Occurrence {
  records::CalendarEvent event;
  std::string recurrence_id;
};

// The occurrences that overlap [from, to) (UTC date-times YYYYMMDDTHHMMSSZ), by start. Each
// carries the master's fields (an override its own), `start` and `end` in the form and zone of
// the event's DTSTART, and `ical_raw` the whole text. A text libical cannot read gives its first
// event as the reader sees it.
std::vector<Occurrence> event_occurrences(std::string_view text, const std::string& calendar_id,
                                          std::string_view from, std::string_view to);

// Whether the series (the VEVENT without RECURRENCE-ID, with an RRULE or RDATE) has an instance
// whose original start, in the form and zone of its DTSTART, is `recurrence_id`.
bool is_series_occurrence(std::string_view text, std::string_view recurrence_id);

}  // namespace zelvo::dav
