// Reading the first event of a calendar object resource (RFC 5545) into the event record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/calendar_event.h"

namespace zelvo::dav {

// The first VEVENT (or VTODO) of the text: UID, SUMMARY, DESCRIPTION, LOCATION, DTSTART (all-day
// when VALUE=DATE; its TZID as `tzid`), DTEND, RRULE, STATUS, ORGANIZER, ATTENDEE and ATTACH;
// lines inside a VALARM are skipped, VCALENDAR properties and components before the event too.
// An inline attachment's size is the decoded size of its base64 data. Nothing when the event
// has no UID or no DTSTART. ical_raw is the whole text.
std::optional<records::CalendarEvent> parse_vevent(std::string_view text,
                                                   const std::string& calendar_id);

}  // namespace zelvo::dav
