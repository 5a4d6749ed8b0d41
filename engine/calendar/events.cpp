/*
 * Turns calendar elements into JSON event records, and a record back into iCalendar XML. Both
 * readers start from event_record, which fixes the common keys and their empty values, then
 * overwrite what their element supplies: list_event reads mostly attributes of a short list entry,
 * event_from_vevent the properties of a full vevent. build_ical_xml takes a record of that shape
 * and writes its dates, rule, people and alarms, but leaves out itemUID and calendar.
 */
#include "engine/calendar/events.h"

#include "engine/calendar/ical_item.h"
#include "engine/calendar/ical_people.h"
#include "engine/calendar/rrule.h"
#include "engine/email/icalendar_request.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::calendar {
namespace {

Json event_record(std::string uid, std::string item_uid, std::string session) {
  Json j = Json::object();
  j["uid"] = std::move(uid);
  j["itemUID"] = std::move(item_uid);
  j["summary"] = "";
  j["description"] = "";
  j["location"] = "";
  j["dtStart"] = "";
  j["dtEnd"] = "";
  j["allDay"] = false;
  j["busyStatus"] = "";
  j["accessClass"] = "";
  j["calendar"] = std::move(session);
  j["recurrence"] = nullptr;
  j["recurrenceId"] = nullptr;
  j["alarms"] = Json::array();
  j["organizer"] = nullptr;
  j["attendees"] = Json::array();
  j["status"] = "";
  j["priority"] = nullptr;
  j["sequence"] = 0;
  j["categories"] = Json::array();
  return j;
}

// Start plus a duration in seconds, in the compact form of the start (keeping its "Z").
std::string add_seconds(std::string_view start, std::int64_t seconds) {
  auto d = utils::parse_compact(start);
  // An unreadable start is returned as it is, so the event ends when it starts.
  if (!d) return std::string(start);
  // Works in milliseconds since the epoch, so day and month ends carry over: 23:30 plus 3600
  // seconds gives 00:30 the next day. The utc mark is copied afterwards because the number doesn't
  // carry it.
  utils::DateParts end = utils::from_epoch_ms(utils::to_epoch_ms(*d) + seconds * 1000);
  end.utc = d->utc;
  return utils::compact_text(end);
}

Json list_event(const Element& e, std::string_view session) {
  // The names cross over here: the element's itemUID attribute becomes the record's uid, and its
  // UID attribute becomes itemUID, the same slot event_from_vevent fills from UID.
  Json j = event_record(e.attr_or("itemUID"), e.attr_or("UID"), std::string(session));
  // The presence of dateFrom alone makes an all-day event, and without dateTill it ends on its
  // first day.
  if (const std::string* from = e.attr("dateFrom")) {
    j["allDay"] = true;
    j["dtStart"] = *from;
    j["dtEnd"] = e.attr_or("dateTill", *from);
  } else {
    const std::string start = e.attr_or("timeFrom");
    j["dtStart"] = start;
    // An explicit end beats a duration, and with neither the event ends at its start.
    if (const std::string* till = e.attr("timeTill")) {
      j["dtEnd"] = *till;
    } else if (auto duration = parse_integer(utils::trim(e.attr_or("duration")))) {
      j["dtEnd"] = add_seconds(start, *duration);
    } else {
      j["dtEnd"] = start;
    }
  }
  // A summary child wins even when blank; the summary and title attributes are read only without
  // one.
  std::string summary =
      e.child("summary") ? e.child_text("summary") : e.attr_or("summary", e.attr_or("title"));
  if (utils::trim(summary).empty()) summary = "(No title)";
  j["summary"] = summary;
  j["location"] = e.field_or("location");
  j["description"] = e.field_or("description");
  j["busyStatus"] = utils::ascii_upper(e.attr_or("busyStatus", e.attr_or("busystatus")));
  if (const std::string* r = e.attr("recurrenceId")) j["recurrenceId"] = *r;
  // The attribute says only that the event repeats, so DAILY here marks recurrence and isn't the
  // event's actual rule; event_from_vevent reads that from rrule.
  if (e.attr_or("recurrence") == "yes") {
    Json r = Json::object();
    r["frequency"] = "DAILY";
    j["recurrence"] = std::move(r);
  }
  j["status"] = e.attr_or("status");
  if (auto p = parse_integer(utils::trim(e.attr_or("priority")))) j["priority"] = *p;
  j["sequence"] = parse_integer(utils::trim(e.attr_or("sequence"))).value_or(0);
  j["userIsOrganizer"] = e.attr_or("organizer") == "yes";
  return j;
}

// An event ends the descent, so events nested in it aren't listed. The outermost element may have
// any tag, but below it only event and events are entered.
void collect_events(const Element& e, std::string_view session, Json& out) {
  if (e.tag == "event") {
    out.push_back(list_event(e, session));
    return;
  }
  for (const Element& c : e.children) {
    if (c.tag == "event" || c.tag == "events") collect_events(c, session, out);
  }
}

void append_property(std::string& xml, std::string_view tag, std::string_view value) {
  utils::append_text_element(xml, tag, value);
}

}  // namespace

Json events_from_answer(const std::vector<Element>& answer, std::string_view session) {
  Json out = Json::array();
  for (const Element& e : answer) collect_events(e, session, out);
  return out;
}

std::optional<Json> event_from_vevent(const Element& element, std::string_view session) {
  const Element* v = element.find("vevent");
  if (v == nullptr) return std::nullopt;
  Json j = event_record(property(*v, "uid"), element.attr_or("UID"), std::string(session));
  j["summary"] = property(*v, "summary");
  j["description"] = property(*v, "description");
  j["location"] = property(*v, "location");
  // The element itself is kept, not just its text, because its value attribute decides allDay
  // below. A start given only as an attribute of the vevent therefore doesn't count as all-day.
  const Element* dtstart = v->child("dtstart");
  if (dtstart == nullptr) dtstart = v->child("dtStart");
  j["dtStart"] = dtstart ? dtstart->text_or_empty() : v->attr_or("dtstart", v->attr_or("dtStart"));
  const std::string dtend = property(*v, "dtend");
  j["dtEnd"] = dtend.empty() ? property(*v, "dtEnd") : dtend;
  j["allDay"] = dtstart != nullptr && utils::iequals_ascii(dtstart->attr_or("value"), "DATE");
  j["busyStatus"] = utils::ascii_upper(property(*v, "busystatus"));
  j["accessClass"] = property(*v, "class");
  if (auto r = parse_rrule(property(*v, "rrule"))) j["recurrence"] = *r;
  std::string rid = property(*v, "recurrenceId");
  if (rid.empty()) rid = property(*v, "recurrence-id");
  if (!rid.empty()) j["recurrenceId"] = rid;
  // At most one alarm is stored, and one with a blank trigger is dropped. The DISPLAY and REMINDER
  // defaults are the ones build_ical_xml uses too.
  if (const Element* alarm = v->child("valarm")) {
    const std::string trigger = property(*alarm, "trigger");
    if (!utils::trim(trigger).empty()) {
      Json a = Json::object();
      const std::string action = property(*alarm, "action");
      const std::string description = property(*alarm, "description");
      a["action"] = action.empty() ? "DISPLAY" : action;
      a["trigger"] = trigger;
      a["description"] = description.empty() ? "REMINDER" : description;
      j["alarms"].push_back(std::move(a));
    }
  }
  if (const Element* o = v->child("organizer")) {
    Json org = Json::object();
    org["name"] = o->attr_or("CN");
    // Stored under contact, the key append_organizer tries first.
    org["contact"] = email::strip_mailto(o->text_or_empty());
    j["organizer"] = std::move(org);
  }
  for (const Element* a : v->children_named("attendee"))
    j["attendees"].push_back(attendee_from(*a));
  j["status"] = property(*v, "status");
  if (auto p = parse_integer(utils::trim(property(*v, "priority")))) j["priority"] = *p;
  j["sequence"] = parse_integer(utils::trim(property(*v, "sequence"))).value_or(0);
  j["categories"] = split_categories(property(*v, "categories"));
  return j;
}

Result<std::string> build_ical_xml(const Json& event) {
  if (!event.is_object()) {
    return err("invalid type: expected an event, found " + std::string(event.type_name()));
  }
  const bool all_day = bool_of(member(event, "allDay")).value_or(false);
  // An all-day date is cut to its first eight characters, so 20240105T090000 is written as
  // 20240105. Shorter texts pass unchanged.
  const auto date_value = [&](std::string_view key) {
    std::string v = text_or(member(event, key));
    if (all_day && v.size() > 8) v.resize(8);
    return v;
  };
  std::string xml = "<iCalendar xmlns=\"";
  xml += kXcalNamespace;
  xml += "\"><vCalendar method=\"PUBLISH\"><vevent>";
  append_property(xml, "uid", text_or(member(event, "uid")));
  const char* date_attr = all_day ? "<dtstart value=\"DATE\">" : "<dtstart>";
  // The tag may carry an attribute, so it is written by hand and the text has to be escaped here;
  // an empty date leaves the element out.
  if (const std::string start = date_value("dtStart"); !start.empty()) {
    xml += date_attr;
    utils::append_escaped(xml, start);
    xml += "</dtstart>";
  }
  if (const std::string end = date_value("dtEnd"); !end.empty()) {
    xml += all_day ? "<dtend value=\"DATE\">" : "<dtend>";
    utils::append_escaped(xml, end);
    xml += "</dtend>";
  }
  append_property(xml, "summary", text_or(member(event, "summary")));
  if (auto loc = text_or(member(event, "location")); !loc.empty())
    append_property(xml, "location", loc);
  if (auto desc = text_or(member(event, "description")); !desc.empty()) {
    append_property(xml, "description", desc);
  }
  if (const Json* r = member(event, "recurrence"); r && r->is_object()) {
    // A rule that builds to an empty text is left out, as is a recurrence that isn't an object.
    if (const std::string rule = build_rrule(*r); !rule.empty())
      append_property(xml, "rrule", rule);
  }
  // Follows the same eight-character cut as the dates, which keeps its value type in step with
  // dtstart.
  if (const std::string rid = text_or(member(event, "recurrenceId")); !rid.empty()) {
    xml += all_day ? "<recurrenceId value=\"DATE\">" : "<recurrenceId>";
    utils::append_escaped(xml, all_day && rid.size() > 8 ? rid.substr(0, 8) : rid);
    xml += "</recurrenceId>";
  }
  if (const Json* o = member(event, "organizer")) append_organizer(xml, *o);
  append_attendees(xml, member(event, "attendees"));
  if (const Json* alarms = member(event, "alarms"); alarms && alarms->is_array()) {
    for (const auto& a : *alarms) {
      // Entries that aren't objects are skipped; defaults cover an absent action or description,
      // but not a trigger.
      if (!a.is_object()) continue;
      xml += "<valarm>";
      append_property(xml, "action", text_or(member(a, "action"), "DISPLAY"));
      append_property(xml, "trigger", text_or(member(a, "trigger")));
      append_property(xml, "description", text_or(member(a, "description"), "REMINDER"));
      xml += "</valarm>";
    }
  }
  std::string busy = text_or(member(event, "busyStatus"));
  append_property(xml, "busystatus", busy.empty() ? "BUSY" : utils::ascii_upper(busy));
  if (auto cls = text_or(member(event, "accessClass")); !cls.empty())
    append_property(xml, "class", cls);
  if (auto status = text_or(member(event, "status")); !status.empty()) {
    append_property(xml, "status", status);
  }
  if (auto joined = join_categories(member(event, "categories")); !joined.empty()) {
    append_property(xml, "categories", joined);
  }
  // Priority is left out when it isn't an integer, such as the null of a fresh record, whereas
  // sequence is written even when absent, as 0.
  if (auto p = integer_of(member(event, "priority")))
    append_property(xml, "priority", std::to_string(*p));
  append_property(xml, "sequence",
                  std::to_string(integer_of(member(event, "sequence")).value_or(0)));
  xml += "</vevent></vCalendar></iCalendar>";
  return xml;
}

}  // namespace zelvo::engine::calendar
