// Calendar events: the list entries of `findEvents`, the full `vevent` of `calendarRead`, and the
// iCalendar body of `calendarPublish`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::calendar {

// Every `event` element of the answer, bare or inside `events` elements.
Json events_from_answer(const std::vector<Element>& answer, std::string_view session);
// The first `vevent` found depth first; nothing when there is none.
std::optional<Json> event_from_vevent(const Element& element, std::string_view session);
Result<std::string> build_ical_xml(const Json& event);

}  // namespace zelvo::engine::calendar
