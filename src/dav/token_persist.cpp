#include "dav/token_persist.h"

#include <fmt/format.h>

#include "core/accounts_db.h"
#include "core/app_log.h"

namespace zelvo::dav {

void persist_refreshed_tokens_task(const std::string& account_id,
                                   const oauth::OAuthTokens& tokens) {
  // The operation goes on with the new tokens either way; what is not stored is logged.
  auto db = core::open_accounts_db();
  if (!db) {
    core::app_log(core::log_category::bridge,
                  fmt::format("refreshed tokens of account {} not stored: accounts.db did not open",
                              account_id));
    return;
  }
  auto config = core::load_account_config(*db, account_id);
  if (!config) {
    core::app_log(
        core::log_category::bridge,
        fmt::format("refreshed tokens of account {} not stored: {}", account_id, config.error()));
    return;
  }
  config->oauth2_token = tokens.access_token;
  if (tokens.refresh_token) config->oauth2_refresh_token = tokens.refresh_token;
  config->oauth2_token_expires_at = tokens.expires_at;
  // The tokens go to the keyring and the expiry to the row; tokens the keyring does not take stay
  // in the owner-only row beside their expiry (a new expiry beside an old token would keep a dead
  // token from being refreshed after the next start), as the account's other secrets do.
  Status saved = core::save_account_config(*db, *config);
  if (!saved) {
    core::app_log(
        core::log_category::bridge,
        fmt::format("refreshed tokens of account {} not stored: {}", account_id, saved.error()));
  }
}

}  // namespace zelvo::dav
