// Organizer and attendee elements of events and tasks, read and written.
#pragma once

#include <string>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::calendar {

// {email, name, role, partstat, rsvp} of an `attendee` element.
Json attendee_from(const Element& attendee);
// `organizer` with CN (when named) and "MAILTO:<address>"; the address is the record's `contact`,
// else its `email`.
void append_organizer(std::string& xml, const Json& organizer);
// `attendee` with CN (the name, else the address), ROLE (default REQ-PARTICIPANT), RSVP ("TRUE"
// only when rsvp is true) and PARTSTAT (default NEEDS-ACTION).
void append_attendees(std::string& xml, const Json* attendees);

// A property of an iCalendar item: the child element's text, else the attribute.
std::string property(const Element& item, std::string_view name);

}  // namespace zelvo::engine::calendar
