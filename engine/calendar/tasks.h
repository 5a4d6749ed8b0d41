// Tasks: the entries of `findTasks`, the `vtodo` of one task, its iCalendar body, and changes
// written into a task's iCalendar element read from the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::calendar {

// 100 or more "COMPLETED", above 0 "IN-PROCESS", else "NEEDS-ACTION".
std::string derive_task_status(double percent);

Json task_from_vtodo(const Element& vtodo, std::string_view mailbox, std::string_view item_uid);
// Every `task` of the answer (bare or inside `tasks`), once per item UID.
Json tasks_from_answer(const std::vector<Element>& answer, std::string_view mailbox);
Result<std::string> build_vtodo_xml(const Json& task);
// Writes the fields present in `task` into the element's vtodo; the others stay as they are.
Result<Element> apply_task_changes(Element icalendar, const Json& task);

}  // namespace zelvo::engine::calendar
