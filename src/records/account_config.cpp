/*
 * Converts account records between the struct, the stored JSON text and a JSON value. Reading goes
 * through a table that ties JSON keys to struct members and is handed to the shared record reader.
 * Writing goes through one template, instantiated with an ordered JSON type for the stored text
 * and with the plain one for the listed value, so both forms carry the same keys and values. A new
 * field therefore needs an entry in the table as well as a line in the template.
 */
#include "records/account_config.h"

#include <array>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using K = FieldKind;
using C = AccountConfig;

// The position of a name is the numeric value of its enumerator: "standard" is at 0, as
// AccountType::standard is. Reading and writing both index by it, so new enumerators and names
// must be added in the same order.
constexpr std::array<std::string_view, 1> kAccountTypes = {"standard"};

// The keys must match those set in to_json_object, because text written there is read back through
// this table.
constexpr std::array<Field<C>, 23> kFields = {
    field<&C::id>("id", K::required),
    field<&C::name>("name", K::required),
    field<&C::account_type>("account_type", K::required),
    field<&C::email>("email", K::required),
    field<&C::imap_host>("imap_host", K::optional),
    field<&C::imap_port>("imap_port", K::optional),
    field<&C::imap_tls>("imap_tls", K::optional),
    field<&C::smtp_host>("smtp_host", K::optional),
    field<&C::smtp_port>("smtp_port", K::optional),
    field<&C::smtp_tls>("smtp_tls", K::optional),
    field<&C::caldav_url>("caldav_url", K::optional),
    field<&C::carddav_url>("carddav_url", K::optional),
    field<&C::vexmo_url>("vexmo_url", K::optional),
    field<&C::username>("username", K::required),
    field<&C::password>("password", K::required),
    field<&C::oauth2_token>("oauth2_token", K::optional),
    field<&C::oauth2_refresh_token>("oauth2_refresh_token", K::optional),
    field<&C::oauth2_token_expires_at>("oauth2_token_expires_at", K::optional),
    field<&C::oauth2_client_id>("oauth2_client_id", K::optional),
    field<&C::oauth2_client_secret>("oauth2_client_secret", K::optional),
    field<&C::oauth2_token_url>("oauth2_token_url", K::optional),
    field<&C::smime_p12_path>("smime_p12_path", K::optional),
    field<&C::smime_p12_password>("smime_p12_password", K::optional),
};

template <class Json, class T>
Json optional_value(const std::optional<T>& value) {
  // An empty optional becomes null rather than a missing key: an imap_port of 993 is written as
  // 993, an unset one as null.
  if (!value) return nullptr;
  return Json(*value);
}

// The order of the assignments matters for the stored text: ordered_json keeps insertion order, so
// "id" comes first and "smime_p12_password" last. Plain nlohmann::json sorts its keys, so there
// "account_type" comes first.
template <class Json>
Json to_json_object(const C& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  // The value must be a declared enumerator; the index is not range-checked.
  j["account_type"] = kAccountTypes[static_cast<std::size_t>(c.account_type)];
  j["email"] = c.email;
  j["imap_host"] = optional_value<Json>(c.imap_host);
  j["imap_port"] = optional_value<Json>(c.imap_port);
  j["imap_tls"] = optional_value<Json>(c.imap_tls);
  j["smtp_host"] = optional_value<Json>(c.smtp_host);
  j["smtp_port"] = optional_value<Json>(c.smtp_port);
  j["smtp_tls"] = optional_value<Json>(c.smtp_tls);
  j["caldav_url"] = optional_value<Json>(c.caldav_url);
  j["carddav_url"] = optional_value<Json>(c.carddav_url);
  j["vexmo_url"] = optional_value<Json>(c.vexmo_url);
  j["username"] = c.username;
  j["password"] = c.password;
  j["oauth2_token"] = optional_value<Json>(c.oauth2_token);
  j["oauth2_refresh_token"] = optional_value<Json>(c.oauth2_refresh_token);
  j["oauth2_token_expires_at"] = optional_value<Json>(c.oauth2_token_expires_at);
  j["oauth2_client_id"] = optional_value<Json>(c.oauth2_client_id);
  j["oauth2_client_secret"] = optional_value<Json>(c.oauth2_client_secret);
  j["oauth2_token_url"] = optional_value<Json>(c.oauth2_token_url);
  j["smime_p12_path"] = optional_value<Json>(c.smime_p12_path);
  j["smime_p12_password"] = optional_value<Json>(c.smime_p12_password);
  return j;
}

}  // namespace

ReadStatus read_value(Deserializer& d, AccountType& out) {
  std::size_t index = 0;
  auto st = d.read_unit_variant(kAccountTypes, index);
  // Assigned only on success, so a failed read leaves the caller's value as it was.
  if (st) out = static_cast<AccountType>(index);
  return st;
}

ReadStatus read_value(Deserializer& d, AccountConfig& out) {
  return read_record<C>(d, "AccountConfig", kFields, out);
}

Result<AccountConfig> account_config_from_json(std::string_view text) {
  return from_json_text<AccountConfig>(text);
}

std::string account_config_to_json(const AccountConfig& config) {
  // The ordered type is what gives the stored text its declared key order; with the plain type the
  // keys would come out sorted.
  return dump_compact(to_json_object<nlohmann::ordered_json>(config));
}

nlohmann::json account_config_to_value(const AccountConfig& config) {
  return to_json_object<nlohmann::json>(config);
}

}  // namespace zelvo::records
