// The calendar and address-book lists: the children of a home collection that are calendars or
// address books, as PROPFIND (depth 1) reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dav/backends.h"

namespace zelvo::dav {

// The PROPFIND bodies of the two lists.
extern const char* const kCalendarListBody;
extern const char* const kAddressBookListBody;

// The calendars of a depth-1 answer from `request_url`, in document order: responses with an
// href whose resourcetype holds CalDAV's calendar element (by namespace, whatever the prefix).
// The id is the href resolved against the request URL; the name the display name (trimmed) or
// else the href; the colour the trimmed calendar-color when not empty. Notes each decision in the
// debug log. An error when the answer is not a multistatus.
Result<std::vector<CalendarInfo>> calendars_from_multistatus(std::string_view body,
                                                             const std::string& request_url);

// The address books of such an answer: resourcetype holding CardDAV's addressbook element.
Result<std::vector<AddressBookInfo>> addressbooks_from_multistatus(std::string_view body,
                                                                   const std::string& request_url);

}  // namespace zelvo::dav
