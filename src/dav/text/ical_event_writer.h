// Writing one calendar event as the iCalendar object (RFC 5545) stored on a CalDAV server.
#pragma once

#include <string>

#include "records/calendar_event.h"

namespace zelvo::dav {

// A VCALENDAR holding one VEVENT built from the record's fields (calendar_id and ical_raw are not
// used): UID, DTSTAMP (now, UTC), SUMMARY, DESCRIPTION, LOCATION, DTSTART, DTEND (dates only for
// all-day events), RRULE, STATUS, ORGANIZER, ATTENDEE and ATTACH lines, each folded at 75 octets,
// every line ended by CR LF. Notes the attachments in the debug log. A local DTSTART and DTEND of
// a record with a `tzid` carry it, and the object the zone's VTIMEZONE when libical knows it.
std::string build_vevent_ics(const records::CalendarEvent& event);

// The current time in UTC as an iCalendar DATE-TIME (YYYYMMDDTHHMMSSZ).
std::string ical_utc_now();

}  // namespace zelvo::dav
