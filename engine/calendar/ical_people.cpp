/*
 * Reads and writes the people of a calendar item, and holds property, the lookup used for reading
 * an item's values. Addresses are stripped of their mailto prefix on the way in; the writers strip
 * again, since a record may hold either form, and then put MAILTO: in front, so the prefix isn't
 * doubled.
 */
#include "engine/calendar/ical_people.h"

#include "engine/email/icalendar_request.h"
#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::calendar {

// A child element wins over an attribute of the same name even when it is empty. With neither the
// result is empty, so absent and empty look alike to the caller.
std::string property(const Element& item, std::string_view name) {
  if (const Element* c = item.child(name)) return c->text_or_empty();
  if (const std::string* a = item.attr(name)) return *a;
  return "";
}

Json attendee_from(const Element& a) {
  Json j = Json::object();
  j["email"] = email::strip_mailto(a.text_or_empty());
  j["name"] = a.attr_or("CN");
  j["role"] = a.attr_or("ROLE");
  j["partstat"] = a.attr_or("PARTSTAT");
  j["rsvp"] = utils::iequals_ascii(a.attr_or("RSVP"), "TRUE");
  return j;
}

void append_organizer(std::string& xml, const Json& organizer) {
  if (!organizer.is_object()) return;
  std::string address = text_or(member(organizer, "contact"));
  if (address.empty()) address = text_or(member(organizer, "email"));
  address = email::strip_mailto(address);
  // The test follows the stripping so that a bare prefix counts as no address.
  if (address.empty()) return;
  const std::string name = text_or(member(organizer, "name"));
  xml += "<organizer";
  if (!name.empty()) {
    xml += " CN=\"";
    utils::append_escaped(xml, name);
    xml += '"';
  }
  xml += ">MAILTO:";
  utils::append_escaped(xml, address);
  xml += "</organizer>";
}

void append_attendees(std::string& xml, const Json* attendees) {
  if (attendees == nullptr || !attendees->is_array()) return;
  for (const auto& a : *attendees) {
    if (!a.is_object()) continue;
    const std::string address = email::strip_mailto(text_or(member(a, "email")));
    if (address.empty()) continue;
    std::string name = text_or(member(a, "name"));
    // Unlike the organizer, whose CN is left out when there is no name, an attendee gets the
    // address as CN.
    if (name.empty()) name = address;
    const bool rsvp = bool_of(member(a, "rsvp")).value_or(false);
    xml += "<attendee CN=\"";
    utils::append_escaped(xml, name);
    xml += "\" ROLE=\"";
    utils::append_escaped(xml, text_or(member(a, "role"), "REQ-PARTICIPANT"));
    xml += "\" RSVP=\"";
    xml += rsvp ? "TRUE" : "FALSE";
    xml += "\" PARTSTAT=\"";
    utils::append_escaped(xml, text_or(member(a, "partstat"), "NEEDS-ACTION"));
    xml += "\">MAILTO:";
    utils::append_escaped(xml, address);
    xml += "</attendee>";
  }
}

}  // namespace zelvo::engine::calendar
