// The event requests of a calendar: the time-range listing and the UID look-up before a change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "dav/multistatus.h"
#include "records/calendar_event.h"

namespace zelvo::dav {

// The calendar-query REPORT for the VEVENTs overlapping [start, end) (YYYYMMDDTHHMMSSZ bounds).
std::string event_range_query(std::string_view start, std::string_view end);

// The calendar-query REPORT for the VEVENTs that began before `end` (open start), of recurring
// ones only when `with_rrule_filter`.
std::string series_query(std::string_view end, bool with_rrule_filter);

// The calendar-query REPORT for every VEVENT of a calendar.
extern const char* const kAllEventsQuery;

// One calendar object resource of a calendar-query answer.
struct CalendarObject {
  std::string href;  // resolved against the request URL
  std::string etag;  // as the server gave it
  std::string text;  // the calendar data, trimmed
};

// The resources with 2xx calendar data of a calendar-query answer, in document order.
std::vector<CalendarObject> calendar_objects(const Multistatus& answer,
                                             const std::string& request_url);

// The events of a calendar-query answer, one per response with 2xx calendar data that holds a
// usable event, in document order; an error when the answer is no multistatus.
Result<std::vector<records::CalendarEvent>> events_from_multistatus(std::string_view body,
                                                                    const std::string& calendar_id);

}  // namespace zelvo::dav
