// What an event or contact must hold before it is stored, so that every object we write is one
// that a listing shows again, and the name of its resource inside its own collection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "records/calendar_event.h"
#include "records/contact.h"

namespace zelvo::dav {

// The resource name (without extension) for a UID: the UID itself when it is 1 to 200 letters,
// digits, "-", "_", "@" and "." not starting with "."; otherwise the hexadecimal SHA-256 of the
// UID, so that no UID can name a path outside the collection.
std::string resource_name_for_uid(std::string_view uid);

// An iCalendar DATE or DATE-TIME from a date as the page may send it: the iCalendar forms
// unchanged; "2025-03-01", "2025-03-01T09:30:00", with ".000" or "Z" after it, in iCalendar form.
// Nothing for anything else.
std::optional<std::string> ical_date_time(std::string_view text);

// An iCalendar DATE or DATE-TIME names a real day (month 01 to 12, a day the month has) and time
// (hour 00 to 23, minute 00 to 59, second 00 to 60); anything else is not a date.
//
// Start and end in iCalendar form; a start that is a date makes the event all-day. Errors "event
// start is empty", "event start {} is not a date or date-time" (and the same for a non-empty
// end), and "event start {} and end {} are not both dates or both date-times" (not all-day).
Status normalise_event_times(records::CalendarEvent& event);

// A contact without a full name gets one from its given and family names, else from its first
// e-mail address. Error "contact has no name and no e-mail address" when it has none of them.
Status normalise_contact_name(records::Contact& contact);

}  // namespace zelvo::dav
