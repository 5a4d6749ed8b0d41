#include "bridge/dav_token_persist.h"

#include <fmt/format.h>

#include "main/accounts_db.h"
#include "main/app_log.h"

namespace zelvo::bridge {

void persist_refreshed_tokens_task(const std::string& account_id, const OAuthTokens& tokens) {
  // The operation goes on with the new tokens either way; what is not stored is logged (the
  // keyring and the row writes log their own failures).
  auto db = app::open_accounts_db();
  if (!db) {
    app::app_log(app::log_category::bridge,
                 fmt::format("refreshed tokens of account {} not stored: accounts.db did not open",
                             account_id));
    return;
  }
  auto config = app::load_account_config(*db, account_id);
  if (!config) {
    app::app_log(
        app::log_category::bridge,
        fmt::format("refreshed tokens of account {} not stored: {}", account_id, config.error()));
    return;
  }
  config->oauth2_token = tokens.access_token;
  if (tokens.refresh_token) config->oauth2_refresh_token = tokens.refresh_token;
  config->oauth2_token_expires_at = tokens.expires_at;
  // The tokens live in the keyring and the expiry in the row: a row with the new expiry beside
  // the old token would keep a dead token from being refreshed after the next start.
  if (!app::store_account_secrets(*config)) return;
  (void)app::write_account_row(*db, *config);
}

}  // namespace zelvo::bridge
