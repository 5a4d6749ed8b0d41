// Writing a refreshed OAuth token back to the account's saved record.
#pragma once

#include <string>

#include "oauth/tokens.h"

namespace zelvo::dav {

// Blocking: loads the account's record from accounts.db (secrets from the keyring), replaces its
// access token, its refresh token (when one is given) and its expiry (absent when absent), and
// saves it: the tokens to the keyring first, the row (with the expiry) only when they got there.
// An account that is not saved, or any failure, leaves the row as it was; nothing is reported.
void persist_refreshed_tokens_task(const std::string& account_id, const oauth::OAuthTokens& tokens);

}  // namespace zelvo::dav
