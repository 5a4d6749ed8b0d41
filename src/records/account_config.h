// The account record: one mail account of the "standard" kind, stored as compact JSON text in the
// accounts database and listed to the page as a JSON value.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "records/json_reader.h"

namespace zelvo::records {

// Written and read as the text "standard".
enum class AccountType { standard };

// 23 fields in declared order (the order of the stored text).
struct AccountConfig {
  std::string id;  // UUID v4: key of the accounts table, the registry and the cache file name
  std::string name;
  AccountType account_type = AccountType::standard;
  std::string email;
  std::optional<std::string> imap_host;
  std::optional<uint16_t> imap_port;  // the mail backend uses 993 when none
  std::optional<bool> imap_tls;
  std::optional<std::string> smtp_host;
  std::optional<uint16_t> smtp_port;  // the mail backend uses 587 when none
  std::optional<bool> smtp_tls;
  std::optional<std::string> caldav_url;
  std::optional<std::string> carddav_url;
  std::optional<std::string> vexmo_url;
  std::string username;
  std::string password;
  std::optional<std::string> oauth2_token;
  std::optional<std::string> oauth2_refresh_token;
  std::optional<uint64_t> oauth2_token_expires_at;  // Unix seconds
  std::optional<std::string> oauth2_client_id;
  std::optional<std::string> oauth2_client_secret;
  std::optional<std::string> oauth2_token_url;
  std::optional<std::string> smime_p12_path;
  std::optional<std::string> smime_p12_password;

  bool operator==(const AccountConfig&) const = default;
};

// Reads the stored text form; errors carry their position.
Result<AccountConfig> account_config_from_json(std::string_view text);
// The stored text form: compact, all 23 keys in declared order, null for an optional field
// without value.
std::string account_config_to_json(const AccountConfig& config);
// The listed form: the same 23 keys and values, secrets included, as a JSON value.
nlohmann::json account_config_to_value(const AccountConfig& config);

ReadStatus read_value(Deserializer& d, AccountType& out);
ReadStatus read_value(Deserializer& d, AccountConfig& out);

}  // namespace zelvo::records
