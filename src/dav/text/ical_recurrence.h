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
// the override it comes from (empty for the master and its plain instances).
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

}  // namespace zelvo::dav
