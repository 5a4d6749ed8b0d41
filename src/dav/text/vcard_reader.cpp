/*
 * Turns vCard text into a contact record in two passes over the unfolded lines. The first pass
 * collects the labels that property groups define, since a label line may come after the value it
 * labels. The second skips to BEGIN:VCARD and hands each following line to a dispatcher, which
 * fills the record by property name until END:VCARD or the end of the text. Structured values are
 * cut at their separators before they are unescaped, so an escaped separator stays part of its
 * component. Fallbacks for the full name and the uid run last, once the lines have been read.
 */
#include "dav/text/vcard_reader.h"

#include <fmt/format.h>

#include <map>
#include <vector>

#include "base/ascii.h"
#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

using records::Contact;

// Cuts at every separator outside double quotes that no backslash escapes.
std::vector<std::string_view> split_components(std::string_view value, char separator) {
  // The pieces are views into `value` with their escapes still in place, so they must not outlive
  // it. For "a\;b;c" the result is "a\;b" and "c".
  std::vector<std::string_view> pieces;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      // Steps over the escaped character, so that an escaped separator does not cut and an escaped
      // quote does not toggle `quoted`.
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last separator is also a piece, even when empty: an empty value gives one
  // empty piece, and "a;" gives "a" and "".
  pieces.push_back(value.substr(start));
  return pieces;
}

// Servers may leave out trailing components, so an index past the end reads as empty instead of
// failing.
std::string component(const std::vector<std::string_view>& pieces, size_t index) {
  return index < pieces.size() ? ical_unescape_text(pieces[index]) : std::string();
}

bool is_base64_encoding(const ContentLine& line) {
  auto it = line.params.find("ENCODING");
  if (it == line.params.end()) return false;
  const std::string value = base::ascii_lower(it->second);
  return value == "b" || value == "base64";
}

// The labels that groups give their values (item1.X-ABLABEL), by upper-case group name.
using GroupLabels = std::map<std::string, std::string>;

// The label of a value: its group's label when the group has one, else its TYPE parameter.
std::string value_label(const ContentLine& line, const GroupLabels& labels) {
  const size_t dot = line.name.find('.');
  if (dot != std::string::npos) {
    auto it = labels.find(line.name.substr(0, dot));
    // A group's label wins as soon as the group has an entry, even an empty one; TYPE is then not
    // looked at.
    if (it != labels.end()) return it->second;
  }
  return vcard_type_label(line.params);
}

records::TypedValue typed_value(const ContentLine& line, const GroupLabels& labels) {
  return records::TypedValue{value_label(line, labels), std::string(line.value)};
}

// Splits at the first colon: "xmpp:me" without a label becomes label "xmpp" and value "me". A
// value without a colon is kept whole, with no scheme to fall back on.
records::TypedValue impp_value(const ContentLine& line, const GroupLabels& labels) {
  const size_t colon = line.value.find(':');
  std::string scheme;
  std::string_view address = line.value;
  if (colon != std::string_view::npos) {
    scheme = unicode_lower_case(line.value.substr(0, colon));
    address = line.value.substr(colon + 1);
  }
  std::string label = value_label(line, labels);
  if (label.empty()) label = scheme;
  return records::TypedValue{std::move(label), std::string(address)};
}

// Components 0 and 1 (post office box and extended address) are not read. ";;1 Main
// St;Springfield;;12345;US" gives the street from index 2, the city from 3, an empty region from
// 4, the postal code from 5 and the country from 6.
records::PostalAddress postal_address(const ContentLine& line, const GroupLabels& labels) {
  const auto parts = split_components(line.value, ';');
  return records::PostalAddress{value_label(line, labels), component(parts, 2),
                                component(parts, 3),       component(parts, 4),
                                component(parts, 5),       component(parts, 6)};
}

std::optional<std::string> key_value(const ContentLine& line) {
  static constexpr std::string_view kMarker = "base64,";
  const size_t marker = line.value.find(kMarker);
  // Covers a data URI, whose payload follows "base64,". A plain base64 body cannot match by
  // accident, because the comma is not in its alphabet.
  if (marker != std::string_view::npos) {
    return std::string(trim_white_space(line.value.substr(marker + kMarker.size())));
  }
  if (is_base64_encoding(line)) return without_cr_lf_or_spaces(line.value);
  return std::nullopt;
}

// Brings an inline photo into data URI form, whichever way the card carries it. With ENCODING=b,
// TYPE=PNG becomes "data:image/png;base64,...", a TYPE that already holds a slash is used as the
// media type, and a missing TYPE counts as image/jpeg. A value of no known form gives nothing.
std::optional<std::string> photo_value(const ContentLine& line) {
  if (line.value.starts_with("data:")) return std::string(line.value);
  if (is_base64_encoding(line)) {
    std::string media = "image/jpeg";
    if (auto type = line.params.find("TYPE"); type != line.params.end()) {
      media = unicode_lower_case(type->second);
      if (media.find('/') == std::string::npos) media = "image/" + media;
    }
    return fmt::format("data:{};base64,{}", media, without_cr_lf_or_spaces(line.value));
  }
  if (line.value.starts_with("http://") || line.value.starts_with("https://")) {
    return std::string(line.value);
  }
  return std::nullopt;
}

std::vector<std::string> categories(std::string_view value) {
  std::vector<std::string> list;
  // Cutting comes before unescaping: "Work,Friends\, old" gives "Work" and "Friends, old". Items
  // that are empty after trimming are dropped.
  for (std::string_view piece : split_components(value, ',')) {
    std::string item = ical_unescape_text(trim_white_space(piece));
    if (!item.empty()) list.push_back(std::move(item));
  }
  return list;
}

// The property name without its group ("item1.EMAIL" is an EMAIL, RFC 6350 section 3.3).
std::string_view ungrouped(std::string_view name) {
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Fills the contact from one property line; false at the END of the vCard.
bool read_property(Contact& contact, const ContentLine& line, const GroupLabels& labels) {
  // For a repeated property, the plain text fields keep the last value, while EMAIL, TEL, URL,
  // IMPP and ADR add one entry per line. Unknown names are ignored and reading goes on.
  const std::string_view name = ungrouped(line.name);
  if (name == "END" && line.value == "VCARD") return false;
  if (name == "UID") {
    contact.uid = ical_unescape_text(line.value);
  } else if (name == "FN") {
    contact.full_name = ical_unescape_text(line.value);
  } else if (name == "N") {
    const auto parts = split_components(line.value, ';');
    contact.last_name = component(parts, 0);
    contact.first_name = component(parts, 1);
    contact.middle_name = component(parts, 2);
    contact.name_prefix = component(parts, 3);
    contact.name_suffix = component(parts, 4);
  } else if (name == "NICKNAME") {
    contact.nickname = component(split_components(line.value, ','), 0);
  } else if (name == "ORG") {
    const auto parts = split_components(line.value, ';');
    contact.organization = component(parts, 0);
    contact.department = component(parts, 1);
  } else if (name == "TITLE") {
    contact.title = ical_unescape_text(line.value);
  } else if (name == "NOTE") {
    contact.notes = ical_unescape_text(line.value);
  } else if (name == "BDAY") {
    contact.birthday = std::string(line.value);
  } else if (name == "ANNIVERSARY") {
    contact.anniversary = std::string(line.value);
  } else if (name == "CATEGORIES") {
    contact.categories = categories(line.value);
  } else if (name == "EMAIL") {
    contact.emails.push_back(typed_value(line, labels));
  } else if (name == "TEL") {
    contact.phones.push_back(typed_value(line, labels));
  } else if (name == "URL") {
    contact.urls.push_back(typed_value(line, labels));
  } else if (name == "IMPP") {
    contact.impps.push_back(impp_value(line, labels));
  } else if (name == "ADR") {
    contact.addresses.push_back(postal_address(line, labels));
  } else if (name == "KEY") {
    // A key or photo in a form that cannot be read leaves the value from an earlier line in place.
    if (auto key = key_value(line)) contact.x509_base64 = *std::move(key);
  } else if (name == "PHOTO") {
    if (auto photo = photo_value(line)) contact.photo = *std::move(photo);
  }
  return true;
}

// A group's label as the page shows it: the standard ones that Apple clients write as
// "_$!<Mobile>!$_" by their lower-case name, any other as written.
std::string group_label(std::string_view value) {
  std::string label = ical_unescape_text(value);
  // Each marker is four characters long: "_$!<Mobile>!$_" has 14, so substr(4, 6) leaves "Mobile",
  // which becomes "mobile".
  if (label.starts_with("_$!<") && label.ends_with(">!$_") && label.size() >= 8) {
    return unicode_lower_case(label.substr(4, label.size() - 8));
  }
  return label;
}

// Runs over the lines before any value is read, so value_label finds a label wherever it stands in
// the card. If a group has several labels, the last one counts.
GroupLabels group_labels(const std::vector<std::string>& lines) {
  GroupLabels labels;
  for (const std::string& raw : lines) {
    const ContentLine line = parse_content_line(raw);
    const size_t dot = line.name.find('.');
    if (dot == std::string::npos || line.name.substr(dot + 1) != "X-ABLABEL") continue;
    labels[line.name.substr(0, dot)] = group_label(line.value);
  }
  return labels;
}

}  // namespace

// Only the space character is removed, so "HOME, VOICE" becomes "home,voice" and the comma between
// several types stays.
std::string vcard_type_label(const std::map<std::string, std::string>& params) {
  auto it = params.find("TYPE");
  if (it == params.end()) return "";
  std::string label;
  for (const char c : unicode_lower_case(it->second)) {
    if (c != ' ') label.push_back(c);
  }
  return label;
}

std::optional<Contact> parse_vcard(std::string_view text, const std::string& addressbook_id) {
  Contact contact;
  bool begun = false;
  const std::vector<std::string> lines = unfold_lines(text);
  const GroupLabels labels = group_labels(lines);
  for (const std::string& raw : lines) {
    const ContentLine line = parse_content_line(raw);
    if (!begun) {
      // An END:VCARD before any BEGIN:VCARD stops the search, and the text then gives no contact.
      if (line.name == "END" && line.value == "VCARD") break;
      begun = line.name == "BEGIN" && line.value == "VCARD";
      continue;
    }
    if (!read_property(contact, line, labels)) break;
  }
  // Only the beginning is required: a card whose END line is missing keeps what was read up to the
  // end of the text.
  if (!begun) return std::nullopt;
  if (contact.full_name.empty() && !contact.first_name.empty()) {
    // The trim removes the blank that an empty last name leaves behind: "Jane" and "" give "Jane".
    contact.full_name = std::string(trim_white_space(contact.first_name + " " + contact.last_name));
  }
  if (contact.full_name.empty()) return std::nullopt;
  // Must follow the full name steps, because it relies on a name that is not empty. A returned
  // contact therefore has both a full name and a uid.
  if (contact.uid.empty()) contact.uid = contact.full_name;
  contact.addressbook_id = addressbook_id;
  contact.vcard_raw = std::string(text);
  return contact;
}

}  // namespace zelvo::dav
