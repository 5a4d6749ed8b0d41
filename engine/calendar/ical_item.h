// Pieces of iCalendar items that events and tasks share: the xCal namespace of the bodies they
// write and the comma-separated categories.
#pragma once

#include <string>
#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::calendar {

inline constexpr const char* kXcalNamespace = "urn:ietf:params:xml:ns:xcal";

// The categories of a comma-separated list, each trimmed; empty ones are dropped.
Json split_categories(std::string_view text);
// A record's categories as one comma-separated text: the non-empty texts of a list, or the value
// itself when it is not a list ("" when absent).
std::string join_categories(const Json* value);

}  // namespace zelvo::engine::calendar
