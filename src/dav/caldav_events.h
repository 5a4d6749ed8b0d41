// The event requests of a calendar: the time-range listing and the UID look-up before a change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/calendar_event.h"

namespace zelvo::dav {

// The calendar-query REPORT for the VEVENTs overlapping [start, end) (YYYYMMDDTHHMMSSZ bounds).
std::string event_range_query(std::string_view start, std::string_view end);

// The calendar-query REPORT for every VEVENT of a calendar.
extern const char* const kAllEventsQuery;

// The events of a calendar-query answer, one per response with 200-OK calendar data that holds a
// usable event, in document order.
std::vector<records::CalendarEvent> events_from_multistatus(std::string_view body,
                                                            const std::string& calendar_id);

}  // namespace zelvo::dav
