/*
 * Builds the text of a vCard by appending property lines in a fixed order to one string. Free text
 * is escaped component by component before separators are added, while values such as dates, phone
 * numbers and URLs only lose their line breaks, which would otherwise start a new property line.
 * Small helpers shape the TYPE parameter, the IMPP address and the PHOTO line. Most optional
 * fields that are empty produce no line, whereas UID and N are written in any case.
 */
#include "dav/text/vcard_writer.h"

#include <fmt/format.h>

#include <optional>

#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

using records::TypedValue;

// The result carries its own leading semicolon, so it can follow the property name directly:
// "home" gives ";TYPE=HOME", and an empty label adds nothing.
std::string type_param(const std::string& label) {
  if (label.empty()) return "";
  return ";TYPE=" + unicode_upper_case(without_cr_lf(label));
}

void push_typed(std::string& out, const char* name, const std::vector<TypedValue>& values) {
  for (const auto& item : values) {
    push_folded_line(
        out, fmt::format("{}{}:{}", name, type_param(item.label), without_cr_lf(item.value)));
  }
}

// Puts the scheme back in front of an address that was stored without one: label "xmpp" and value
// "me" give "xmpp:me". A value that already holds a colon is used as it is.
std::string impp_address(const TypedValue& item) {
  if (item.value.find(':') != std::string::npos || item.label.empty()) return item.value;
  return item.label + ":" + item.value;
}

// The PHOTO line for a URL or a data URI; nothing for anything else.
std::optional<std::string> photo_line(const std::string& photo) {
  if (photo.starts_with("http://") || photo.starts_with("https://")) {
    return "PHOTO;VALUE=URI:" + without_cr_lf(photo);
  }
  if (!photo.starts_with("data:")) return std::nullopt;
  // For "data:image/png;base64,AAAA", dropping the five characters of "data:" and cutting at the
  // comma leaves the media part "image/png;base64". Without ";base64" and "image/" the type is
  // "png", so the line reads "PHOTO;ENCODING=B;TYPE=PNG:AAAA". Without a comma there is no payload
  // to write, and no line results.
  const std::string_view rest = std::string_view(photo).substr(5);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view media = rest.substr(0, comma);
  std::string_view type = media.substr(0, media.find(";base64"));
  if (type.size() >= 6 && type.starts_with("image/")) type.remove_prefix(6);
  return fmt::format("PHOTO;ENCODING=B;TYPE={}:{}", unicode_upper_case(without_cr_lf(type)),
                     without_cr_lf(rest.substr(comma + 1)));
}

}  // namespace

std::string build_vcard(const records::Contact& contact) {
  std::string out =
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "PRODID:-//zelvo//zelvo-all//EN\r\n";
  push_folded_line(out, "UID:" + ical_escape_text(contact.uid));
  if (!contact.full_name.empty()) {
    push_folded_line(out, "FN:" + ical_escape_text(contact.full_name));
  }
  // The four semicolons are written even when parts are empty, because a reader finds each name
  // part by its position.
  push_folded_line(
      out,
      fmt::format("N:{};{};{};{};{}", ical_escape_text(contact.last_name),
                  ical_escape_text(contact.first_name), ical_escape_text(contact.middle_name),
                  ical_escape_text(contact.name_prefix), ical_escape_text(contact.name_suffix)));
  if (!contact.nickname.empty()) {
    push_folded_line(out, "NICKNAME:" + ical_escape_text(contact.nickname));
  }
  if (!contact.department.empty()) {
    // An empty organization still gets its place: "ORG:;Sales" keeps the department in the second
    // component, where parse_vcard looks for it.
    push_folded_line(out, fmt::format("ORG:{};{}", ical_escape_text(contact.organization),
                                      ical_escape_text(contact.department)));
  } else if (!contact.organization.empty()) {
    push_folded_line(out, "ORG:" + ical_escape_text(contact.organization));
  }
  if (!contact.title.empty()) push_folded_line(out, "TITLE:" + ical_escape_text(contact.title));
  if (!contact.notes.empty()) push_folded_line(out, "NOTE:" + ical_escape_text(contact.notes));
  if (contact.birthday && !contact.birthday->empty()) {
    push_folded_line(out, "BDAY:" + without_cr_lf(*contact.birthday));
  }
  if (contact.anniversary && !contact.anniversary->empty()) {
    push_folded_line(out, "ANNIVERSARY:" + without_cr_lf(*contact.anniversary));
  }
  if (!contact.categories.empty()) {
    std::string joined;
    for (size_t i = 0; i < contact.categories.size(); ++i) {
      if (i > 0) joined += ",";
      // Each name is escaped before joining, so a comma inside a name stays distinct from the
      // commas that separate the names.
      joined += ical_escape_text(contact.categories[i]);
    }
    push_folded_line(out, "CATEGORIES:" + joined);
  }
  push_typed(out, "EMAIL", contact.emails);
  push_typed(out, "TEL", contact.phones);
  push_typed(out, "URL", contact.urls);
  for (const auto& item : contact.impps) {
    push_folded_line(out, "IMPP:" + without_cr_lf(impp_address(item)));
  }
  for (const auto& address : contact.addresses) {
    push_folded_line(
        out, fmt::format("ADR{}:;;{};{};{};{};{}", type_param(address.label),
                         ical_escape_text(address.street), ical_escape_text(address.city),
                         ical_escape_text(address.region), ical_escape_text(address.postal_code),
                         ical_escape_text(address.country)));
  }
  if (!contact.x509_base64.empty()) {
    push_folded_line(out,
                     "KEY;ENCODING=B;TYPE=X509:" + without_cr_lf_or_spaces(contact.x509_base64));
  }
  if (!contact.photo.empty()) {
    // A photo that photo_line cannot express is left out, and the rest of the card is still
    // written.
    if (auto line = photo_line(contact.photo)) push_folded_line(out, *line);
  }
  out += "END:VCARD\r\n";
  return out;
}

}  // namespace zelvo::dav
