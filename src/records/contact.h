// A CardDAV address-book entry as it crosses the command interface.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "records/json_reader.h"

namespace zelvo::records {

// A value with its label (the type of an e-mail address, a telephone number, ...).
struct TypedValue {
  std::string label;
  std::string value;

  bool operator==(const TypedValue&) const = default;
};

struct PostalAddress {
  std::string label;
  std::string street;
  std::string city;
  std::string region;
  std::string postal_code;
  std::string country;

  bool operator==(const PostalAddress&) const = default;
};

// 24 fields in declared order, then the optional ETag that a listing fills and a change sends
// back (absent in older forms, so every 24-field form still reads).
struct Contact {
  std::string uid;
  std::string addressbook_id;
  std::string full_name;
  std::string first_name;
  std::string last_name;
  std::string middle_name;
  std::string name_prefix;
  std::string name_suffix;
  std::string nickname;
  std::vector<TypedValue> emails;
  std::vector<TypedValue> phones;
  std::vector<TypedValue> urls;
  std::vector<TypedValue> impps;
  std::string organization;
  std::string department;
  std::string title;
  std::vector<PostalAddress> addresses;
  std::optional<std::string> birthday;
  std::optional<std::string> anniversary;
  std::string notes;
  std::vector<std::string> categories;
  std::string x509_base64;
  std::string photo;      // a URL or "data:<type>;base64,<data>"
  std::string vcard_raw;  // the vCard text the contact came from
  // The ETag of the stored version this copy was read from: a change is made only to that version.
  std::optional<std::string> etag;

  bool operator==(const Contact&) const = default;
};

// The contact argument of creating and updating contacts; errors carry no position.
Result<Contact> contact_from_value(const nlohmann::json& value);
// All 25 keys, null for a missing birthday, anniversary or etag.
nlohmann::json contact_to_value(const Contact& contact);

// Writes under `key` of `object` an array of {"label","value"} objects.
void typed_values_to_value(nlohmann::json& object, std::string_view key,
                           const std::vector<TypedValue>& list);
// Writes under "addresses" of `object` an array of objects with the six address keys.
void postal_addresses_to_value(nlohmann::json& object, const std::vector<PostalAddress>& list);

ReadStatus read_value(Deserializer& d, TypedValue& out);
ReadStatus read_value(Deserializer& d, PostalAddress& out);
ReadStatus read_value(Deserializer& d, Contact& out);

}  // namespace zelvo::records
