// Recurrence rules ("FREQ=WEEKLY;COUNT=5;BYDAY=MO,WE") and their record form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::calendar {

// {frequency, interval, count, until, byDay, byMonthDay, byMonth, wkst, bySetPos} with absent keys
// left out; nothing for a text without FREQ.
std::optional<Json> parse_rrule(std::string_view rule);

// FREQ first, then COUNT, INTERVAL (only when not 1), BYDAY, UNTIL, BYMONTHDAY, BYMONTH, WKST and
// BYSETPOS, each when present; the empty text without a frequency.
std::string build_rrule(const Json& recurrence);

}  // namespace zelvo::engine::calendar
