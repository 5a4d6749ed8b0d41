// The contact exports.
#include "engine/contacts/csv.h"
#include "engine/contacts/phone.h"
#include "engine/contacts/vcard.h"
#include "engine/exports/exports.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {
namespace {

// The vCard element itself, or the first one inside.
const Element& vcard_of(const Element& e) {
  // The result refers into the given element, which must outlive it.
  const Element* v = e.find("vCard");
  return v ? *v : e;
}

}  // namespace

Text parseContactEntries(In elements) {
  return read_elements_input(elements, [](const std::vector<Element>& answer) -> Result<Json> {
    return contacts::contact_entries(answer);
  });
}

Text parseContactFromSearch(In element) {
  return read_element_input(element, [](const Element& e) -> Result<Json> {
    // A vCard inside the element takes precedence; only without one are the fields of the search
    // entry used.
    if (const Element* v = e.find("vCard")) return contacts::contact_from_vcard(*v);
    return contacts::contact_from_entry(e);
  });
}

// Each failure gives the empty text: unreadable JSON, a contact that is not an object, or a card
// that cannot be serialized.
Text buildVCardXml(In contact) {
  auto parsed = parse_json(contact);
  if (!parsed) return "";
  auto card = contacts::build_vcard(*parsed);
  if (!card) return "";
  auto xml = serialize_xml(*card);
  return xml ? std::move(*xml) : std::string();
}

// Failures in the form data or the update are handed to read_element_input as errors, unlike in
// buildVCardXml. The result is the encoded element, which serializeVCardToXml can turn into XML.
Text updateVCardWithFormData(In card, In contact) {
  return read_element_input(card, [&](const Element& e) -> Result<Json> {
    auto data = parse_json(contact);
    if (!data) return std::move(data).take_error();
    auto updated = contacts::update_vcard(vcard_of(e), *data);
    if (!updated) return std::move(updated).take_error();
    return encode_element(*updated);
  });
}

Text serializeVCardToXml(In card) {
  auto parsed = parse_json(card);
  if (!parsed) return "";
  auto e = decode_element(*parsed);
  if (!e) return "";
  // Only the vCard is written, so a wrapper around it is left out.
  auto xml = serialize_xml(vcard_of(*e));
  return xml ? std::move(*xml) : std::string();
}

Text extractGroupMembers(In element) {
  return read_element_input(
      element, [](const Element& e) -> Result<Json> { return Json(contacts::group_members(e)); });
}

Text normalizePhone(In phone) {
  return contacts::normalize_phone(phone);
}

Text parseCsvText(In csv) {
  return dump(Json(contacts::parse_csv(csv)));
}

}  // namespace zelvo::engine::exports
