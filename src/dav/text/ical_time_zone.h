// Time-zone definitions for the objects we write: a local time with a TZID needs the VTIMEZONE of
// that zone in the same object (RFC 5545 section 3.6.5), taken from libical's zone database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::dav {

// The VTIMEZONE of a zone that libical knows by that name (an IANA name such as Europe/Berlin),
// with `tzid` as its TZID, as physical lines ending in CR LF; nothing for an unknown zone.
std::optional<std::string> builtin_vtimezone(std::string_view tzid);

// Whether the calendar object holds a VTIMEZONE whose TZID is `tzid`.
bool defines_time_zone(std::string_view text, std::string_view tzid);

// The stored calendar object with the VTIMEZONE of `tzid` added when it has none of that TZID and
// libical knows the zone; unchanged otherwise.
std::string with_time_zone(std::string_view stored, std::string_view tzid);

}  // namespace zelvo::dav
