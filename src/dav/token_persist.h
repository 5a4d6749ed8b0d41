// Writing a refreshed OAuth token back to the account's saved record.
#pragma once

#include <string>

#include "oauth/tokens.h"

namespace zelvo::dav {

// Blocking: loads the account's record from accounts.db (secrets from the keyring), replaces its
// access token, its refresh token (when one is given) and its expiry (absent when absent), and
// saves it as every account change is saved: the tokens to the keyring, the row with the expiry
// (tokens the keyring does not take stay in the row until it does). An account that is not saved
// is left alone; failures are logged, not reported: the request goes on with the new tokens.
void persist_refreshed_tokens_task(const std::string& account_id, const oauth::OAuthTokens& tokens);

}  // namespace zelvo::dav
