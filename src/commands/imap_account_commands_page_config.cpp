/*
 * Turns the page's JSON settings into an AccountConfig. Small readers fetch one key each, all of
 * them through member, and answer a missing key or a value of the wrong kind with an empty string
 * or nullopt, so the conversion has no error path of its own.
 */
#include "commands/imap_account_commands_page_config.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace zelvo::commands {

namespace {

using nlohmann::json;

// The pointer leads into config, so it holds only while config lives unchanged. A key with the
// value null gives a non-null pointer, and the type checks of the callers turn it down.
const json* member(const json& config, const char* key) {
  if (!config.is_object()) return nullptr;
  auto it = config.find(key);
  return it == config.end() ? nullptr : &*it;
}

std::string text_or_empty(const json& config, const char* key) {
  const json* v = member(config, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::string> text(const json& config, const char* key) {
  const json* v = member(config, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> non_empty_text(const json& config, const char* key) {
  auto t = text(config, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}

// A JSON float is no integer here: 993 is taken, 993.0 and the string "993" are not.
std::optional<uint64_t> whole_number(const json& config, const char* key) {
  const json* v = member(config, key);
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  // Unsigned values are read as uint64_t first, since one above the int64_t maximum would not
  // survive the signed read below.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  const int64_t n = v->get<int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<uint64_t>(n);
}

std::optional<uint16_t> port(const json& config, const char* key) {
  auto n = whole_number(config, key);
  // Checked before the cast, which would wrap: 65536 would become 0 and 70000 would become 4464.
  if (!n || *n > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  return static_cast<uint16_t>(*n);
}

}  // namespace

records::AccountConfig account_config_from_page(const json& config, std::string id) {
  records::AccountConfig c;
  c.id = std::move(id);
  c.name = text_or_empty(config, "name");
  c.account_type = records::AccountType::standard;
  c.email = text_or_empty(config, "email");
  c.imap_host = text(config, "imap_host");
  c.imap_port = port(config, "imap_port");
  c.imap_tls = true;
  c.smtp_host = text(config, "smtp_host");
  c.smtp_port = port(config, "smtp_port");
  c.smtp_tls = true;
  c.caldav_url = non_empty_text(config, "caldav_url");
  c.carddav_url = non_empty_text(config, "carddav_url");
  c.vexmo_url = std::nullopt;
  c.username = text_or_empty(config, "username");
  c.password = text_or_empty(config, "password");
  c.oauth2_token = non_empty_text(config, "oauth2_token");
  c.oauth2_refresh_token = non_empty_text(config, "oauth2_refresh_token");
  c.oauth2_token_expires_at = whole_number(config, "oauth2_token_expires_at");
  c.oauth2_client_id = non_empty_text(config, "oauth2_client_id");
  c.oauth2_client_secret = non_empty_text(config, "oauth2_client_secret");
  c.oauth2_token_url = non_empty_text(config, "oauth2_token_url");
  c.smime_p12_path = text(config, "smime_p12_path");
  c.smime_p12_password = text(config, "smime_p12_password");
  return c;
}

}  // namespace zelvo::commands
