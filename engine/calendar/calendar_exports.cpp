// The calendar and task exports.
#include "engine/calendar/events.h"
#include "engine/calendar/rrule.h"
#include "engine/calendar/tasks.h"
#include "engine/exports/exports.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {

Text parseCalendarEvents(In elements, In session) {
  return read_elements_input(elements, [&](const std::vector<Element>& answer) -> Result<Json> {
    return calendar::events_from_answer(answer, session);
  });
}

// Scans the answer's elements in order and stops at the first one holding a vevent; with none the
// result is JSON null, not an error.
Text parseFullEvent(In vevent, In session) {
  return read_elements_input(vevent, [&](const std::vector<Element>& answer) -> Result<Json> {
    for (const Element& e : answer) {
      if (auto event = calendar::event_from_vevent(e, session)) return std::move(*event);
    }
    return Json(nullptr);
  });
}

// Bad JSON and a value the builder refuses both give an empty text, so the caller can't tell the
// two apart.
Text buildICalXml(In event) {
  auto parsed = parse_json(event);
  if (!parsed) return "";
  auto xml = calendar::build_ical_xml(*parsed);
  return xml ? std::move(*xml) : std::string();
}

Text parseTasks(In elements, In mailbox) {
  return read_elements_input(elements, [&](const std::vector<Element>& answer) -> Result<Json> {
    return calendar::tasks_from_answer(answer, mailbox);
  });
}

// Accepts either a wrapper with a vtodo somewhere inside or, when find yields nothing, the element
// itself as the task.
Text parseVtodo(In vtodo, In mailbox, In itemUid) {
  return read_element_input(vtodo, [&](const Element& e) -> Result<Json> {
    const Element* v = e.find("vtodo");
    return calendar::task_from_vtodo(v ? *v : e, mailbox, itemUid);
  });
}

Text buildVTodoXml(In task) {
  auto parsed = parse_json(task);
  if (!parsed) return "";
  auto xml = calendar::build_vtodo_xml(*parsed);
  return xml ? std::move(*xml) : std::string();
}

// Unlike the build functions above, this one passes errors on to read_element_input, from the JSON
// as well as from the change itself, instead of returning an empty text.
Text applyTaskChanges(In icalendar, In task) {
  return read_element_input(icalendar, [&](const Element& e) -> Result<Json> {
    auto changes = parse_json(task);
    if (!changes) return std::move(changes).take_error();
    auto changed = calendar::apply_task_changes(e, *changes);
    if (!changed) return std::move(changed).take_error();
    return encode_element(*changed);
  });
}

Text deriveTaskStatus(double percent) {
  return calendar::derive_task_status(percent);
}

// A rule that doesn't parse gives the text "null", which is still valid JSON.
Text parseRrule(In rule) {
  auto parsed = calendar::parse_rrule(rule);
  return parsed ? dump(*parsed) : "null";
}

Text buildRrule(In recurrence) {
  auto parsed = parse_json(recurrence);
  if (!parsed) return "";
  return calendar::build_rrule(*parsed);
}

}  // namespace zelvo::engine::exports
