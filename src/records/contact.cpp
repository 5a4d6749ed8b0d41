/*
 * Converts contacts, with their labelled values and postal addresses, between structs and JSON
 * values. Reading hands one field table per record type to the shared record reader. Writing
 * starts in contact_to_value, which sets the plain fields itself and leaves the lists to two
 * helpers that add an array to the object being built. Keys are spelled out separately for each
 * direction, so the tables and the writers have to be changed together.
 */
#include "records/contact.h"

#include <array>

namespace zelvo::records {
namespace {

using K = FieldKind;
using C = Contact;
using P = PostalAddress;

// One record type serves four lists of a contact: emails, phones, urls and impps. A change to
// these keys affects all of them, and typed_values_to_value has to follow.
constexpr std::array<Field<TypedValue>, 2> kTypedValueFields = {
    field<&TypedValue::label>("label", K::required),
    field<&TypedValue::value>("value", K::required),
};

constexpr std::array<Field<P>, 6> kPostalAddressFields = {
    field<&P::label>("label", K::required),
    field<&P::street>("street", K::required),
    field<&P::city>("city", K::required),
    field<&P::region>("region", K::required),
    field<&P::postal_code>("postal_code", K::required),
    field<&P::country>("country", K::required),
};

// All 25 keys are also written by contact_to_value, so a contact it produced offers a value for
// each entry here. Birthday, anniversary and etag may be null in that output, which their kinds
// must allow for.
constexpr std::array<Field<C>, 25> kContactFields = {
    field<&C::uid>("uid", K::required),
    field<&C::addressbook_id>("addressbook_id", K::required),
    field<&C::full_name>("full_name", K::required),
    field<&C::first_name>("first_name", K::required),
    field<&C::last_name>("last_name", K::required),
    field<&C::middle_name>("middle_name", K::defaulted),
    field<&C::name_prefix>("name_prefix", K::defaulted),
    field<&C::name_suffix>("name_suffix", K::defaulted),
    field<&C::nickname>("nickname", K::defaulted),
    field<&C::emails>("emails", K::required),
    field<&C::phones>("phones", K::required),
    field<&C::urls>("urls", K::defaulted),
    field<&C::impps>("impps", K::defaulted),
    field<&C::organization>("organization", K::required),
    field<&C::department>("department", K::defaulted),
    field<&C::title>("title", K::required),
    field<&C::addresses>("addresses", K::required),
    field<&C::birthday>("birthday", K::optional),
    field<&C::anniversary>("anniversary", K::optional),
    field<&C::notes>("notes", K::required),
    field<&C::categories>("categories", K::defaulted),
    field<&C::x509_base64>("x509_base64", K::defaulted),
    field<&C::photo>("photo", K::defaulted),
    field<&C::vcard_raw>("vcard_raw", K::required),
    field<&C::etag>("etag", K::defaulted),
};

nlohmann::json optional_text(const std::optional<std::string>& value) {
  // Gives null for no value, while an empty string stays "", so the two remain distinct in the
  // output.
  if (!value) return nullptr;
  return *value;
}

}  // namespace

ReadStatus read_value(Deserializer& d, TypedValue& out) {
  return read_record<TypedValue>(d, "TypedValue", kTypedValueFields, out);
}

ReadStatus read_value(Deserializer& d, PostalAddress& out) {
  return read_record<P>(d, "PostalAddress", kPostalAddressFields, out);
}

ReadStatus read_value(Deserializer& d, Contact& out) {
  return read_record<C>(d, "Contact", kContactFields, out);
}

Result<Contact> contact_from_value(const nlohmann::json& value) {
  return from_json_value<Contact>(value);
}

// Sets `key` in the caller's object to an array of label and value pairs, replacing what was
// there. `object` must be a JSON object or null; nlohmann::json throws when a string key is used
// on another type. An empty list gives [], not a missing key.
void typed_values_to_value(nlohmann::json& object, std::string_view key,
                           const std::vector<TypedValue>& list) {
  nlohmann::json array = nlohmann::json::array();
  // The outer braces hold two pairs that each start with a string, which nlohmann::json turns into
  // one object: label "work" and value "a" append {"label":"work","value":"a"}. Order and
  // duplicates of the list are kept.
  for (const auto& item : list) array.push_back({{"label", item.label}, {"value", item.value}});
  object[std::string(key)] = std::move(array);
}

// Works like typed_values_to_value, but the key is fixed to "addresses", so an object can hold one
// such list; a second call replaces the first.
void postal_addresses_to_value(nlohmann::json& object, const std::vector<PostalAddress>& list) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& a : list) {
    array.push_back({{"label", a.label},
                     {"street", a.street},
                     {"city", a.city},
                     {"region", a.region},
                     {"postal_code", a.postal_code},
                     {"country", a.country}});
  }
  object["addresses"] = std::move(array);
}

// The order of the assignments does not show in the result, since plain nlohmann::json sorts its
// keys. All 25 keys are set whatever the contact holds: empty lists as [], missing optionals as
// null.
nlohmann::json contact_to_value(const Contact& c) {
  nlohmann::json j = nlohmann::json::object();
  j["uid"] = c.uid;
  j["addressbook_id"] = c.addressbook_id;
  j["full_name"] = c.full_name;
  j["first_name"] = c.first_name;
  j["last_name"] = c.last_name;
  j["middle_name"] = c.middle_name;
  j["name_prefix"] = c.name_prefix;
  j["name_suffix"] = c.name_suffix;
  j["nickname"] = c.nickname;
  typed_values_to_value(j, "emails", c.emails);
  typed_values_to_value(j, "phones", c.phones);
  typed_values_to_value(j, "urls", c.urls);
  typed_values_to_value(j, "impps", c.impps);
  j["organization"] = c.organization;
  j["department"] = c.department;
  j["title"] = c.title;
  postal_addresses_to_value(j, c.addresses);
  j["birthday"] = optional_text(c.birthday);
  j["anniversary"] = optional_text(c.anniversary);
  j["notes"] = c.notes;
  j["categories"] = c.categories;
  j["x509_base64"] = c.x509_base64;
  j["photo"] = c.photo;
  j["vcard_raw"] = c.vcard_raw;
  j["etag"] = c.etag ? nlohmann::json(*c.etag) : nlohmann::json(nullptr);
  return j;
}

}  // namespace zelvo::records
