// An update as a patch of the stored object: the properties whose record field the page changed
// are written anew; every other property, parameter and component stays as the server had it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dav/text/content_patch.h"
#include "records/calendar_event.h"
#include "records/contact.h"

namespace zelvo::dav {

// The stored calendar object with the fields of `incoming` that differ from `base` (the record the
// page was given) written into its VEVENT whose RECURRENCE-ID is `recurrence_id` (empty: the
// master). A DTSTART or DTEND that had a TZID keeps it for a local time.
std::string patch_event(std::string_view stored, std::string_view recurrence_id,
                        const records::CalendarEvent& base, const records::CalendarEvent& incoming);

// The DTSTAMP of a new version of that component (now), and when `significant` its SEQUENCE
// raised by one (RFC 5545 sections 3.8.7.2 and 3.8.7.4).
std::vector<PropertyChange> version_changes(std::string_view stored, std::string_view recurrence_id,
                                            bool significant);

// The stored vCard with the fields of `incoming` that differ from `base` written anew; grouped
// lines ("item1.EMAIL") count as their property.
std::string patch_vcard(std::string_view stored, const records::Contact& base,
                        const records::Contact& incoming);

}  // namespace zelvo::dav
