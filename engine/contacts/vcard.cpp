/*
 * Converts contacts between vCard elements, search entries and JSON records. Both readers fill the
 * same keys, whichever source they had. For writing, vcard_children makes elements for the fields
 * a record carries; build_vcard wraps them in a new card, and update_vcard swaps them in for
 * elements with the same tags, so the rest of an existing card survives. Two separate walks
 * collect group members and list rows from nested answers.
 */
#include "engine/contacts/vcard.h"

#include <array>
#include <functional>
#include <set>

#include "engine/email/flags.h"
#include "engine/email/icalendar_request.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::contacts {
namespace {

// Tags inside EMAIL, TEL and ADR that carry the value rather than its type.
bool is_value_tag(std::string_view tag) {
  // Without this list an empty value element would be taken for a type: in an EMAIL with an empty
  // USERID followed by HOME, the type has to be "home" and not "userid". The comparison is exact,
  // so tags must be upper case.
  static constexpr std::array<std::string_view, 11> kValues = {
      "USERID",   "NUMBER", "VALUE", "POBOX", "EXTADD", "STREET",
      "LOCALITY", "REGION", "PCODE", "CTRY",  "TYPE"};
  for (auto v : kValues) {
    if (v == tag) return true;
  }
  return false;
}

// The type of an EMAIL, TEL or ADR element: its first empty child that names a type, lower case.
std::string type_of(const Element& e, std::string_view fallback) {
  for (const Element& c : e.children) {
    if (!is_value_tag(c.tag) && c.children.empty() && !c.text) {
      std::string t = utils::ascii_lower(c.tag);
      // Records say "cell" where cards say MOBILE; type_tag makes the opposite change when
      // writing.
      if (t == "mobile") t = "cell";
      return t;
    }
  }
  // Reached only when no child names a type.
  if (const std::string* t = e.attr_icase("type")) return utils::ascii_lower(*t);
  return std::string(fallback);
}

Element text_element(std::string tag, std::string text) {
  Element e;
  e.tag = std::move(tag);
  // Empty text is left unset, so such an element looks just like a type marker; type_of relies on
  // is_value_tag to tell them apart.
  if (!text.empty()) e.text = std::move(text);
  return e;
}

Element empty_element(std::string tag) {
  Element e;
  e.tag = std::move(tag);
  return e;
}

// A type name as an element name: letters, digits and "-" only, upper case.
std::string type_tag(std::string_view type, std::string_view fallback) {
  std::string out;
  for (char c : utils::ascii_upper(utils::trim(type))) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  // An element name cannot start with a digit or "-", so those cases take the fallback, as does a
  // type with no usable characters. "home fax" becomes "HOMEFAX", while "2nd" is replaced.
  if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '-') out = std::string(fallback);
  if (out == "CELL") out = "MOBILE";
  return out;
}

// One email or phone entry. In lists from typed_list the value is never empty; the type is still
// raw and goes through type_tag before it is used as an element name.
struct Typed {
  std::string type;
  std::string value;
};

// Accepts objects with "type" and "value", objects with "email" in place of "value", and bare
// texts, which take the default type. Entries without a value are dropped, and anything but an
// array gives an empty list.
std::vector<Typed> typed_list(const Json* v, std::string_view default_type) {
  std::vector<Typed> out;
  if (v == nullptr || !v->is_array()) return out;
  for (const auto& item : *v) {
    if (item.is_object()) {
      Typed t{text_or(member(item, "type"), default_type), text_or(member(item, "value"))};
      if (t.value.empty()) t.value = text_or(member(item, "email"));
      if (!t.value.empty()) out.push_back(std::move(t));
    } else if (auto s = text_of(&item); s && !s->empty()) {
      out.push_back({std::string(default_type), *s});
    }
  }
  return out;
}

}  // namespace

// Missing parts become empty texts or empty lists, so each key is present in the record.
Json contact_from_vcard(const Element& v) {
  Json j = Json::object();
  std::string display = v.child_text("FN");
  const Element* n = v.child("N");
  const std::string first = n ? n->child_text("GIVEN") : "";
  const std::string last = n ? n->child_text("FAMILY") : "";
  // Trimming removes the space left over when only one of the two names is known.
  if (display.empty()) display = std::string(utils::trim(first + " " + last));
  j["displayName"] = display;
  j["firstName"] = first;
  j["lastName"] = last;
  Json emails = Json::array();
  for (const Element* e : v.children_named("EMAIL")) {
    // The address is looked for in USERID, then VALUE, then the element's own text. Only the text
    // is kept, so emails written back from this record get the type INTERNET.
    std::string address = e->child_text("USERID");
    if (address.empty()) address = e->child_text("VALUE");
    if (address.empty()) address = e->text_or_empty();
    if (!address.empty()) emails.push_back(address);
  }
  j["emails"] = std::move(emails);
  Json phones = Json::array();
  for (const Element* t : v.children_named("TEL")) {
    std::string number = t->child_text("NUMBER");
    if (number.empty()) number = t->child_text("VALUE");
    if (number.empty()) number = t->text_or_empty();
    // Phones without a number are dropped, whereas an address below is kept even when all its
    // parts are empty.
    if (number.empty()) continue;
    Json p = Json::object();
    p["type"] = type_of(*t, "work");
    p["value"] = number;
    phones.push_back(std::move(p));
  }
  j["phones"] = std::move(phones);
  Json addresses = Json::array();
  for (const Element* a : v.children_named("ADR")) {
    Json ad = Json::object();
    ad["type"] = type_of(*a, "work");
    ad["street"] = a->child_text("STREET");
    ad["pobox"] = a->child_text("POBOX");
    ad["suite"] = a->child_text("EXTADD");
    ad["city"] = a->child_text("LOCALITY");
    ad["state"] = a->child_text("REGION");
    ad["zip"] = a->child_text("PCODE");
    ad["country"] = a->child_text("CTRY");
    addresses.push_back(std::move(ad));
  }
  j["addresses"] = std::move(addresses);
  const Element* org = v.child("ORG");
  // An ORGNAME child decides even when it is empty; the element's own text counts only without
  // one.
  j["organization"] =
      org ? (org->child("ORGNAME") ? org->child_text("ORGNAME") : org->text_or_empty()) : "";
  j["title"] = v.child_text("TITLE");
  j["notes"] = v.child_text("NOTE");
  j["birthday"] = v.child_text("BDAY");
  j["vcardUid"] = v.child_text("UID");
  const Element* key = v.child("KEY");
  j["x509Base64"] = key ? key->child_text("BINVAL") : "";
  return j;
}

// Reads a search entry, where the same detail can appear under different names. The order of the
// names is the order of preference, and an empty value moves on to the next name.
Json contact_from_entry(const Element& e) {
  const auto first_of = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names) {
      if (auto v = e.field(n); v && !v->empty()) return *v;
    }
    return std::string();
  };
  Json j = Json::object();
  j["displayName"] = first_of({"cn", "displayName", "realName", "Subject", "name"});
  j["firstName"] = first_of({"givenName", "firstName"});
  j["lastName"] = first_of({"sn", "lastName"});
  Json emails = Json::array();
  // At most one email is taken, with "uid" as the last resort.
  if (auto m = first_of({"mail", "email", "E-To", "E-From", "uid"}); !m.empty())
    emails.push_back(m);
  j["emails"] = std::move(emails);
  Json phones = Json::array();
  if (auto t = first_of({"telephoneNumber", "X-Telnum"}); !t.empty()) {
    Json p = Json::object();
    p["type"] = "work";
    p["value"] = t;
    phones.push_back(std::move(p));
  }
  if (auto m = first_of({"mobile"}); !m.empty()) {
    Json p = Json::object();
    p["type"] = "cell";
    p["value"] = m;
    phones.push_back(std::move(p));
  }
  j["phones"] = std::move(phones);
  // Entries yield no addresses, notes, birthday, UID or key here; the empty values keep the
  // record's shape equal to that of contact_from_vcard.
  j["addresses"] = Json::array();
  j["organization"] = first_of({"o", "ou", "Organization"});
  j["title"] = first_of({"title"});
  j["notes"] = "";
  j["birthday"] = "";
  j["vcardUid"] = "";
  j["x509Base64"] = "";
  return j;
}

// A null or absent field makes no element, which update_vcard takes as "leave it alone". A text
// field present but empty, such as a "title" of "", makes an element without text, which then
// replaces the old one.
Result<std::vector<Element>> vcard_children(const Json& c) {
  if (!c.is_object()) {
    return err("invalid type: expected a contact, found " + std::string(c.type_name()));
  }
  std::vector<Element> out;
  const auto has = [&](std::string_view key) {
    const Json* v = member(c, key);
    return v != nullptr && !v->is_null();
  };
  const std::string first = text_or(member(c, "firstName"));
  const std::string last = text_or(member(c, "lastName"));
  // FN and N are written together as soon as one name field is given. An update with only
  // "firstName" therefore also empties FAMILY, so callers should send both names.
  if (has("displayName") || has("firstName") || has("lastName")) {
    std::string display = text_or(member(c, "displayName"));
    if (display.empty()) display = std::string(utils::trim(first + " " + last));
    out.push_back(text_element("FN", display));
    Element n = empty_element("N");
    n.children.push_back(text_element("FAMILY", last));
    n.children.push_back(text_element("GIVEN", first));
    out.push_back(std::move(n));
  }
  for (const Typed& e : typed_list(member(c, "emails"), "INTERNET")) {
    Element el = empty_element("EMAIL");
    // The marker for the type comes first, then the address in both USERID and VALUE, either of
    // which contact_from_vcard can read. Phones below follow the same pattern with NUMBER.
    el.children.push_back(empty_element(type_tag(e.type, "INTERNET")));
    el.children.push_back(text_element("USERID", e.value));
    el.children.push_back(text_element("VALUE", e.value));
    out.push_back(std::move(el));
  }
  for (const Typed& t : typed_list(member(c, "phones"), "WORK")) {
    Element el = empty_element("TEL");
    el.children.push_back(empty_element(type_tag(t.type, "WORK")));
    el.children.push_back(text_element("NUMBER", t.value));
    el.children.push_back(text_element("VALUE", t.value));
    out.push_back(std::move(el));
  }
  if (const Json* list = member(c, "addresses"); list && list->is_array()) {
    for (const auto& a : *list) {
      if (!a.is_object()) continue;
      Element el = empty_element("ADR");
      el.children.push_back(empty_element(type_tag(text_or(member(a, "type")), "WORK")));
      el.children.push_back(text_element("POBOX", text_or(member(a, "pobox"))));
      el.children.push_back(text_element("EXTADD", text_or(member(a, "suite"))));
      el.children.push_back(text_element("STREET", text_or(member(a, "street"))));
      el.children.push_back(text_element("LOCALITY", text_or(member(a, "city"))));
      el.children.push_back(text_element("REGION", text_or(member(a, "state"))));
      std::string zip = text_or(member(a, "zip"));
      // "postalCode" is accepted as a second name for the zip.
      if (zip.empty()) zip = text_or(member(a, "postalCode"));
      el.children.push_back(text_element("PCODE", zip));
      el.children.push_back(text_element("CTRY", text_or(member(a, "country"))));
      out.push_back(std::move(el));
      // The formatted address becomes a LABEL right after its ADR and repeats the type, which is
      // what ties the two together.
      if (const std::string formatted = text_or(member(a, "formatted")); !formatted.empty()) {
        Element label = empty_element("LABEL");
        label.children.push_back(empty_element(type_tag(text_or(member(a, "type")), "WORK")));
        label.children.push_back(text_element("VALUE", formatted));
        out.push_back(std::move(label));
      }
    }
  }
  if (has("organization")) {
    Element org = empty_element("ORG");
    org.children.push_back(text_element("ORGNAME", text_or(member(c, "organization"))));
    out.push_back(std::move(org));
  }
  if (has("title")) out.push_back(text_element("TITLE", text_or(member(c, "title"))));
  if (has("notes")) out.push_back(text_element("NOTE", text_or(member(c, "notes"))));
  if (has("birthday")) out.push_back(text_element("BDAY", text_or(member(c, "birthday"))));
  if (has("fileAs") || has("lastName") || has("firstName")) {
    std::string file_as = text_or(member(c, "fileAs"));
    if (file_as.empty()) {
      // With one name missing, joining the two gives just the other; with both, the result has the
      // form "Family, Given". An explicit "fileAs" takes precedence over either.
      file_as = last.empty() || first.empty() ? std::string(utils::trim(last + first))
                                              : last + ", " + first;
    }
    if (!file_as.empty()) out.push_back(text_element("X-FILE-AS", file_as));
  }
  if (has("vcardUid")) out.push_back(text_element("UID", text_or(member(c, "vcardUid"))));
  // An empty key counts as absent, so an update with "x509Base64" set to "" keeps the card's
  // existing KEY.
  if (const std::string key = text_or(member(c, "x509Base64")); !key.empty()) {
    Element k = empty_element("KEY");
    k.children.push_back(empty_element("X509"));
    k.children.push_back(text_element("BINVAL", key));
    out.push_back(std::move(k));
  }
  return out;
}

Result<Element> build_vcard(const Json& contact) {
  auto children = vcard_children(contact);
  if (!children) return std::move(children).take_error();
  Element v = empty_element("vCard");
  v.children = std::move(*children);
  return v;
}

// The new elements are built first, so a bad record fails before the card is touched. Tags are
// then collected, old elements with those tags removed and the new ones appended, which moves
// replaced properties to the end of the card.
Result<Element> update_vcard(Element vcard, const Json& contact) {
  auto children = vcard_children(contact);
  if (!children) return std::move(children).take_error();
  std::set<std::string> replaced;
  // Replacement works by whole tag: a record with just one phone removes all TEL elements of the
  // card and adds that one, while EMAIL and NOTE stay.
  for (const Element& c : *children) replaced.insert(c.tag);
  // A list given empty removes the card's entries of that kind.
  const auto cleared = [&](std::string_view key, const char* tag) {
    if (const Json* v = member(contact, key); v && v->is_array()) replaced.insert(tag);
  };
  cleared("emails", "EMAIL");
  cleared("phones", "TEL");
  cleared("addresses", "ADR");
  // Labels go with their addresses. A list whose entries have no "formatted" text makes no LABEL,
  // so the tag must be added here or labels of removed addresses would stay behind.
  cleared("addresses", "LABEL");
  std::erase_if(vcard.children, [&](const Element& e) { return replaced.count(e.tag) > 0; });
  // Moving is possible only now, since the loop above still needed the tags of these elements.
  for (Element& c : *children) vcard.children.push_back(std::move(c));
  return vcard;
}

// Lists members as "name <address>", or as the bare address when no name is found. MEMBER elements
// count at any depth and in any letter case, and the walk does not continue inside one.
std::vector<std::string> group_members(const Element& element) {
  std::vector<std::string> out;
  std::function<void(const Element&)> walk = [&](const Element& e) {
    if (utils::iequals_ascii(e.tag, "MEMBER")) {
      std::string address;
      if (const Element* m = e.find("USERID")) address = m->text_or_empty();
      // Without a USERID the "email" attribute is used, and without that the element's own text.
      if (address.empty()) address = e.attr_or("email", e.text_or_empty());
      address = email::strip_mailto(address);
      std::string name = e.attr_or("CN", e.attr_or("realName"));
      if (name.empty()) name = e.child_text("FN");
      if (name.empty()) name = e.child_text("NAME");
      // A member without an address is left out even when it has a name.
      if (!address.empty()) out.push_back(name.empty() ? address : name + " <" + address + ">");
      return;
    }
    for (const Element& c : e.children) walk(c);
  };
  walk(element);
  return out;
}

// Makes one row for each contact in a listing. An element counts when it has a non-empty UID and
// also a Subject, an E-To or the tag "folderReport"; other elements are only searched for contacts
// inside. Repeated UIDs are not merged.
Json contact_entries(const std::vector<Element>& answer) {
  Json out = Json::array();
  std::function<void(const Element&)> walk = [&](const Element& e) {
    const std::string* uid = e.attr("UID");
    if (uid != nullptr && !uid->empty() &&
        (e.child("Subject") || e.child("E-To") || e.tag == "folderReport")) {
      Json j = Json::object();
      std::string name = std::string(utils::trim(e.child_text("Subject")));
      if (name.empty()) name = "No Name";
      const std::string address = e.child_text("E-To");
      std::string organization = e.child_text("Organization");
      // Drops one trailing separator, left for instance when a second part is empty: "Sales, "
      // becomes "Sales".
      if (organization.size() >= 2 && organization.compare(organization.size() - 2, 2, ", ") == 0) {
        organization.resize(organization.size() - 2);
      }
      const bool favorite = email::has_flag(email::split_flags(e.child_text("FLAGS")), "Flagged");
      j["uid"] = *uid;
      j["name"] = name;
      // The word GROUP in place of an address marks a group. Its row has no email, phone or name
      // parts, and its member list starts empty; group_members reads members from a separate
      // element.
      if (address == "GROUP") {
        j["isGroup"] = true;
        j["members"] = Json::array();
        j["organization"] = organization;
        j["favorite"] = favorite;
        out.push_back(std::move(j));
        return;
      }
      j["email"] = address;
      j["phone"] = e.child_text("X-Telnum");
      j["organization"] = organization;
      j["favorite"] = favorite;
      j["isGroup"] = false;
      // Splits at the first space: "Front Desk Team" gives "Front" and "Desk Team". The name was
      // trimmed above, so the first part is never empty here, and a single word counts as the last
      // name.
      const std::size_t space = name.find(' ');
      if (space != std::string::npos) {
        j["firstName"] = name.substr(0, space);
        j["lastName"] = std::string(utils::trim(std::string_view(name).substr(space + 1)));
      } else {
        j["firstName"] = "";
        j["lastName"] = name;
      }
      out.push_back(std::move(j));
      return;
    }
    for (const Element& c : e.children) walk(c);
  };
  for (const Element& e : answer) walk(e);
  return out;
}

}  // namespace zelvo::engine::contacts
