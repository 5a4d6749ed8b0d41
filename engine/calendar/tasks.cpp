/*
 * Converts tasks between XML elements and JSON records. Reading walks the server's answer, prefers
 * the vtodo inside an entry and falls back to the entry's own attributes; both paths fill the same
 * keys, so a caller need not know which one ran. Writing either builds a complete iCalendar body,
 * with defaults for missing numbers, or changes an existing element and touches only the
 * properties the record carries.
 */
#include "engine/calendar/tasks.h"

#include <cmath>
#include <functional>
#include <set>

#include "engine/calendar/ical_item.h"
#include "engine/calendar/ical_people.h"
#include "engine/email/icalendar_request.h"
#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::calendar {
namespace {

// The first name that exists as a child or attribute decides, even when its value is empty; later
// names are tried only when the earlier ones are absent altogether.
std::string first_property(const Element& item, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (item.child(n) || item.attr(n)) return property(item, n);
  }
  return "";
}

// A task entry of `findTasks` that holds no vtodo: its attributes.
Json task_from_entry(const Element& t, std::string_view mailbox) {
  Json j = Json::object();
  j["uid"] = first_property(t, {"uid", "itemUID"});
  // The same attribute collect_tasks uses to recognise repeats.
  j["itemUID"] = t.attr_or("UID");
  std::string summary = first_property(t, {"summary", "title"});
  // A summary of blanks counts as empty, but any other is kept untrimmed.
  j["summary"] = utils::trim(summary).empty() ? std::string("Untitled Task") : summary;
  j["description"] = property(t, "description");
  // Missing or unreadable numbers take a default; 5 is the middle of iCalendar's priority scale
  // from 1 to 9.
  j["priority"] = parse_integer(utils::trim(property(t, "priority"))).value_or(5);
  j["percentComplete"] = parse_integer(utils::trim(first_property(
                                           t, {"percent-complete", "percentComplete", "complete"})))
                             .value_or(0);
  const std::string status = property(t, "status");
  j["status"] = status.empty() ? std::string("NEEDS-ACTION") : status;
  j["dtStart"] = first_property(t, {"dtstart", "dtStart", "timeFrom"});
  j["due"] = first_property(t, {"due", "dueTime", "timeTill"});
  j["categories"] = split_categories(property(t, "categories"));
  j["sequence"] = parse_integer(utils::trim(property(t, "sequence"))).value_or(0);
  j["mailbox"] = std::string(mailbox);
  // The people fields are filled with empty values so that the record has the same shape as one
  // from task_from_vtodo.
  j["attendees"] = Json::array();
  j["organizer"] = nullptr;
  j["userIsOrganizer"] = t.attr_or("organizer") == "yes";
  j["hasAttendees"] = false;
  return j;
}

// Walks down only through "task" and "tasks" children, though the element it starts from may have
// any tag. A task ends the descent, so nothing nested inside it becomes a task of its own.
void collect_tasks(const Element& e, std::string_view mailbox, std::set<std::string>& seen,
                   Json& out) {
  if (e.tag == "task") {
    const std::string item = e.attr_or("UID");
    // The first entry with a given UID wins. Entries without a UID cannot be compared and are all
    // kept.
    if (!item.empty() && !seen.insert(item).second) return;
    const Element* vtodo = e.find("vtodo");
    Json task = vtodo ? task_from_vtodo(*vtodo, mailbox, item) : task_from_entry(e, mailbox);
    // The organizer flag sits on the entry and not in the vtodo, so it is set after
    // task_from_vtodo, which always writes false. The other path reads the flag itself.
    if (vtodo && e.attr_or("organizer") == "yes") task["userIsOrganizer"] = true;
    out.push_back(std::move(task));
    return;
  }
  for (const Element& c : e.children) {
    if (c.tag == "task" || c.tag == "tasks") collect_tasks(c, mailbox, seen, out);
  }
}

// An existing child keeps its place and attributes while its content is replaced; its children are
// cleared so that old nested content does not remain beside the new text. A missing child is
// appended at the end.
void set_child_text(Element& parent, std::string_view tag, std::string text) {
  if (Element* c = parent.child(tag)) {
    c->children.clear();
    c->text = std::move(text);
    return;
  }
  Element c;
  c.tag = std::string(tag);
  c.text = std::move(text);
  parent.children.push_back(std::move(c));
}

// Builds an attendee or organizer element. An attendee's address comes from "email" and then
// "contact", an organizer's the other way round. An attendee without a name gets the address as
// CN, while an organizer without one gets no CN.
Element people_element(std::string_view tag, const Json& person, bool attendee) {
  Element e;
  e.tag = std::string(tag);
  std::string address = text_or(member(person, attendee ? "email" : "contact"));
  if (address.empty()) address = text_or(member(person, attendee ? "contact" : "email"));
  // An address may already carry the prefix; removing it here keeps the text below from starting
  // with "MAILTO:" twice.
  address = email::strip_mailto(address);
  std::string name = text_or(member(person, "name"));
  if (attendee) {
    e.attrs.emplace_back("CN", name.empty() ? address : name);
    e.attrs.emplace_back("ROLE", text_or(member(person, "role"), "REQ-PARTICIPANT"));
    e.attrs.emplace_back("RSVP",
                         bool_of(member(person, "rsvp")).value_or(false) ? "TRUE" : "FALSE");
    e.attrs.emplace_back("PARTSTAT", text_or(member(person, "partstat"), "NEEDS-ACTION"));
  } else if (!name.empty()) {
    e.attrs.emplace_back("CN", name);
  }
  e.text = "MAILTO:" + address;
  return e;
}

}  // namespace

std::string derive_task_status(double percent) {
  // NaN fails every comparison, so without its own test it would fall through to "IN-PROCESS". A
  // value of 99.5 is still in process.
  if (std::isnan(percent) || percent <= 0) return "NEEDS-ACTION";
  if (percent >= 100) return "COMPLETED";
  return "IN-PROCESS";
}

// The item UID is passed in because it belongs to the surrounding entry; the vtodo's own "uid" is
// a separate key.
Json task_from_vtodo(const Element& v, std::string_view mailbox, std::string_view item_uid) {
  Json j = Json::object();
  j["uid"] = property(v, "uid");
  j["itemUID"] = std::string(item_uid);
  const std::string summary = property(v, "summary");
  j["summary"] = utils::trim(summary).empty() ? std::string("Untitled Task") : summary;
  j["description"] = property(v, "description");
  j["priority"] = parse_integer(utils::trim(property(v, "priority"))).value_or(5);
  j["percentComplete"] = parse_integer(utils::trim(property(v, "percent-complete"))).value_or(0);
  const std::string status = property(v, "status");
  j["status"] = status.empty() ? std::string("NEEDS-ACTION") : status;
  j["dtStart"] = property(v, "dtstart");
  j["due"] = property(v, "due");
  j["categories"] = split_categories(property(v, "categories"));
  j["sequence"] = parse_integer(utils::trim(property(v, "sequence"))).value_or(0);
  j["mailbox"] = std::string(mailbox);
  Json attendees = Json::array();
  for (const Element* a : v.children_named("attendee")) attendees.push_back(attendee_from(*a));
  // Read before the list is moved into the record, after which its content can no longer be relied
  // on.
  const bool has_attendees = !attendees.empty();
  j["attendees"] = std::move(attendees);
  if (const Element* o = v.child("organizer")) {
    Json org = Json::object();
    org["name"] = o->attr_or("CN");
    org["email"] = email::strip_mailto(o->text_or_empty());
    j["organizer"] = std::move(org);
  } else {
    j["organizer"] = nullptr;
  }
  j["userIsOrganizer"] = false;
  j["hasAttendees"] = has_attendees;
  return j;
}

Json tasks_from_answer(const std::vector<Element>& answer, std::string_view mailbox) {
  Json out = Json::array();
  // One set serves the whole answer, so a task repeated under two top-level elements still appears
  // once.
  std::set<std::string> seen;
  for (const Element& e : answer) collect_tasks(e, mailbox, seen, out);
  return out;
}

// Fails only when the record is not an object. The uid, summary, priority, percent and sequence
// are written in any case, with 5, 0 and 0 for missing numbers; the other text fields are written
// only when they hold something.
Result<std::string> build_vtodo_xml(const Json& task) {
  if (!task.is_object()) {
    return err("invalid type: expected a task, found " + std::string(task.type_name()));
  }
  // The wrapper is plain text, so the elements opened here must match the closing tags at the end,
  // in reverse order.
  std::string xml = "<iCalendar xmlns=\"";
  xml += kXcalNamespace;
  xml += "\"><vCalendar method=\"PUBLISH\" prodid=\"ZQK\" version=\"2.0\"><vtodo>";
  utils::append_text_element(xml, "uid", text_or(member(task, "uid")));
  utils::append_text_element(xml, "summary", text_or(member(task, "summary")));
  if (auto d = text_or(member(task, "description")); !d.empty()) {
    utils::append_text_element(xml, "description", d);
  }
  utils::append_text_element(xml, "priority",
                             std::to_string(integer_of(member(task, "priority")).value_or(5)));
  utils::append_text_element(
      xml, "percent-complete",
      std::to_string(integer_of(member(task, "percentComplete")).value_or(0)));
  if (auto s = text_or(member(task, "status")); !s.empty())
    utils::append_text_element(xml, "status", s);
  if (auto due = text_or(member(task, "due")); !due.empty())
    utils::append_text_element(xml, "due", due);
  if (auto start = text_or(member(task, "dtStart")); !start.empty()) {
    utils::append_text_element(xml, "dtstart", start);
  }
  if (auto cats = join_categories(member(task, "categories")); !cats.empty()) {
    utils::append_text_element(xml, "categories", cats);
  }
  utils::append_text_element(xml, "sequence",
                             std::to_string(integer_of(member(task, "sequence")).value_or(0)));
  if (const Json* o = member(task, "organizer")) append_organizer(xml, *o);
  append_attendees(xml, member(task, "attendees"));
  xml += "</vtodo></vCalendar></iCalendar>";
  return xml;
}

// Works on its own copy, so the caller's element is unchanged whether this succeeds or fails.
// Absent and null text fields, and numbers that cannot be read as integers, leave the old property
// alone.
Result<Element> apply_task_changes(Element icalendar, const Json& task) {
  if (!task.is_object()) {
    return err("invalid type: expected a task, found " + std::string(task.type_name()));
  }
  Element* vtodo = nullptr;
  // Depth-first search for the first vtodo at any level. The pointer it returns leads into the
  // local copy and stays valid because the later steps change only the vtodo's own children, never
  // a list that holds the vtodo.
  std::function<Element*(Element&)> find = [&](Element& e) -> Element* {
    if (e.tag == "vtodo") return &e;
    for (Element& c : e.children) {
      if (Element* hit = find(c)) return hit;
    }
    return nullptr;
  };
  vtodo = find(icalendar);
  if (vtodo == nullptr) return err("the element holds no vtodo");
  // An empty string is a change too: a record with an empty "due" blanks the text of that element
  // but does not remove it.
  const auto text_change = [&](std::string_view key, std::string_view tag) {
    if (const Json* v = member(task, key); v && !v->is_null())
      set_child_text(*vtodo, tag, text_or(v));
  };
  text_change("summary", "summary");
  text_change("description", "description");
  text_change("status", "status");
  text_change("due", "due");
  text_change("dtStart", "dtstart");
  if (auto p = integer_of(member(task, "priority")))
    set_child_text(*vtodo, "priority", std::to_string(*p));
  if (auto p = integer_of(member(task, "percentComplete"))) {
    set_child_text(*vtodo, "percent-complete", std::to_string(*p));
  }
  if (auto s = integer_of(member(task, "sequence")))
    set_child_text(*vtodo, "sequence", std::to_string(*s));
  if (const Json* c = member(task, "categories"); c && !c->is_null()) {
    set_child_text(*vtodo, "categories", join_categories(c));
  }
  if (const Json* o = member(task, "organizer"); o && o->is_object()) {
    // The old organizer is removed before the new one is added, so exactly one remains. A null
    // organizer does not reach this step and keeps the existing one.
    std::erase_if(vtodo->children, [](const Element& e) { return e.tag == "organizer"; });
    vtodo->children.push_back(people_element("organizer", *o, false));
  }
  // The list replaces all attendees at once. An empty array therefore removes everyone, while a
  // missing or null list changes nothing; entries that are not objects are skipped.
  if (const Json* list = member(task, "attendees"); list && list->is_array()) {
    std::erase_if(vtodo->children, [](const Element& e) { return e.tag == "attendee"; });
    for (const auto& a : *list) {
      if (a.is_object()) vtodo->children.push_back(people_element("attendee", a, true));
    }
  }
  return icalendar;
}

}  // namespace zelvo::engine::calendar
