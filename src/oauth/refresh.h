// The refresh-token grant: new tokens for an account whose access token expires. Used by the
// page's oauth_refresh and by the calendar and contacts adapter before a request.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "base/expected.h"
#include "oauth/tokens.h"

namespace zelvo::oauth {

// The form fields in order: grant_type, refresh_token, client_id, and client_secret when one is
// given (a given empty secret is sent as an empty field).
std::string refresh_form(const std::string& client_id,
                         const std::optional<std::string>& client_secret,
                         const std::string& refresh_token);

// POSTs the refresh form to token_url (unchanged). The result always carries a refresh token:
// the provider's new one, else the one that was sent. Errors: "refresh POST: {}", "refresh {}: {}"
// with the status and the reply body (token values cut out), or parse_token_response's text.
// Blocks (at most about a minute): call it from a pool thread. Safe to call concurrently.
Result<OAuthTokens> refresh_access_token(const std::string& token_url, const std::string& client_id,
                                         const std::optional<std::string>& client_secret,
                                         const std::string& refresh_token);

// The body of oauth_refresh: reads "token_url", "client_id", "client_secret" (a text of at least
// one character) and "refresh_token" from the payload ("missing token_url", "missing client_id",
// "missing refresh_token") and answers {"access_token", "expires_at" (null when the reply gave no
// lifetime), "refresh_token"}.
Result<nlohmann::json> oauth_refresh_body(const nlohmann::json& payload);

}  // namespace zelvo::oauth
