#include "app/saved_accounts.h"

#include <fmt/format.h>

#include "core/accounts_db.h"
#include "core/app_log.h"

namespace zelvo::app {

namespace {

bool holds_clear_secret(const records::AccountConfig& config) {
  auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  return !config.password.empty() || set(config.oauth2_token) || set(config.oauth2_refresh_token) ||
         set(config.oauth2_client_secret) || set(config.smime_p12_password);
}

std::vector<records::AccountConfig> read_rows(platform::sqlite::Database& db) {
  std::vector<records::AccountConfig> configs;
  auto stmt = db.prepare("SELECT config_json FROM accounts");
  if (!stmt) return configs;
  while (true) {
    auto row = stmt->step();
    if (!row || !*row) break;
    if (!stmt->column_is_text(0)) continue;
    auto config = records::account_config_from_json(stmt->column_text(0));
    if (config) configs.push_back(std::move(config).value());
  }
  return configs;
}

}  // namespace

size_t load_saved_accounts(AccountMap& map, const BackendFactories& factories) {
  auto db = core::open_accounts_db();
  if (!db) return 0;
  auto configs = read_rows(*db);
  for (auto& config : configs) {
    if (holds_clear_secret(config)) {
      // Older rows kept secrets in the text: once the keyring holds them, the row is blanked.
      // While the keyring is out of reach the row stays as it is, so nothing is lost.
      if (core::store_account_secrets(config)) (void)core::write_account_row(*db, config);
    }
    core::fill_secrets_from_keyring(config);
  }
  if (configs.empty()) return 0;
  core::app_log("BRIDGE", fmt::format("Loaded {} saved accounts", configs.size()));
  for (auto& config : configs) {
    core::app_log("BRIDGE", fmt::format("  Restoring: {} ({})", config.name, config.email));
    bridge_register_account(map, std::move(config), factories);
  }
  return configs.size();
}

}  // namespace zelvo::app
