/*
 * Turns a calendar part of a message into one JSON record for an invitation, or into nothing when
 * no usable item is found. The vCalendar is located first and its method checked, then its first
 * usable vtodo or vevent supplies the fields. Plain values go through a lookup that accepts a
 * child element or an attribute. The record also carries the calendar as XML text and the named
 * parts beside it.
 */
#include "engine/email/icalendar_request.h"

#include "engine/email/mime_parts.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

constexpr const char* kXcalNamespace = "urn:ietf:params:xml:ns:xcal";

// A child element wins over an attribute of the same name, even when its text is empty.
std::string property(const Element& item, std::string_view name) {
  if (const Element* c = item.child(name)) return c->text_or_empty();
  if (const std::string* a = item.attr(name)) return *a;
  return "";
}

std::optional<std::int64_t> number_property(const Element& item, std::string_view name) {
  return parse_integer(utils::trim(property(item, name)));
}

// Looks at direct children only. The calendar part is recognised by its address, so
// `calendar_part` must be the object inside `enclosing->children`; a copy of it would not be left
// out.
Json attachment_parts(const Element* enclosing, const Element& calendar_part) {
  Json list = Json::array();
  if (enclosing == nullptr) return list;
  for (const Element& c : enclosing->children) {
    if (c.tag != "MIME" || &c == &calendar_part) continue;
    if (utils::iequals_ascii(c.attr_or("type"), "multipart")) continue;
    std::string name = part_filename(c);
    if (name.empty()) continue;
    Json p = Json::object();
    p["partId"] = c.attr_or("partID");
    p["name"] = name;
    p["size"] = parse_integer(utils::trim(c.attr_or("estimatedSize"))).value_or(0);
    list.push_back(std::move(p));
  }
  return list;
}

}  // namespace

std::string strip_mailto(std::string_view address) {
  std::string_view a = utils::trim(address);
  // Seven is the length of "mailto:". The second trim drops space after the colon, so "MAILTO:
  // a@x" gives "a@x".
  if (utils::istarts_with_ascii(a, "mailto:")) a.remove_prefix(7);
  return std::string(utils::trim(a));
}

std::optional<Json> icalendar_request_of(const Element& part, const Element* enclosing) {
  const Element* vcal = part.find_icase("vCalendar");
  if (vcal == nullptr) return std::nullopt;
  const std::string method = utils::ascii_upper(utils::trim(property(*vcal, "method")));
  if (method != "REQUEST" && method != "PUBLISH" && method != "REPLY") return std::nullopt;
  const Element* item = nullptr;
  std::string type;
  for (const Element& c : vcal->children) {
    if (c.tag != "vtodo" && c.tag != "vevent") continue;
    // An item with neither uid nor summary is passed over, and a later sibling can still be taken.
    if (property(c, "uid").empty() && property(c, "summary").empty()) continue;
    item = &c;
    type = c.tag;
    break;
  }
  if (item == nullptr) return std::nullopt;

  Json j = Json::object();
  j["type"] = type;
  j["method"] = method;
  j["uid"] = property(*item, "uid");
  j["summary"] = property(*item, "summary");
  // Unknown progress is written as null, which keeps it apart from 0; a missing priority becomes 5
  // instead.
  if (auto pct = number_property(*item, "percent-complete"))
    j["percentComplete"] = *pct;
  else
    j["percentComplete"] = nullptr;
  j["priority"] = number_property(*item, "priority").value_or(5);
  j["dtStart"] = property(*item, "dtstart");
  j["dtEnd"] = property(*item, "dtend");
  j["due"] = property(*item, "due");
  j["location"] = property(*item, "location");
  j["status"] = property(*item, "status");
  Json organizer = nullptr;
  if (const Element* o = item->child("organizer")) {
    organizer = Json::object();
    organizer["name"] = o->attr_or("CN");
    organizer["email"] = strip_mailto(o->text_or_empty());
  }
  j["organizer"] = std::move(organizer);
  Json attendees = Json::array();
  for (const Element* a : item->children_named("attendee")) {
    Json at = Json::object();
    at["name"] = a->attr_or("CN");
    at["email"] = strip_mailto(a->text_or_empty());
    at["partstat"] = a->attr_or("PARTSTAT");
    attendees.push_back(std::move(at));
  }
  j["attendees"] = std::move(attendees);

  // Works on a copy, so the message stays unchanged. A bare vCalendar is wrapped, which gives the
  // XML an iCalendar root in both cases.
  Element ical;
  if (const Element* found = part.find_icase("iCalendar")) {
    ical = *found;
  } else {
    ical.tag = "iCalendar";
    ical.children.push_back(*vcal);
  }
  if (ical.attr("xmlns") == nullptr) ical.set_attr("xmlns", kXcalNamespace);
  auto xml = serialize_xml(ical);
  j["iCalendarXml"] = xml ? *xml : std::string();
  j["attachmentParts"] = attachment_parts(enclosing, part);
  return j;
}

}  // namespace zelvo::engine::email
