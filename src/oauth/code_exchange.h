// The authorization-code grant with the PKCE verifier, the last step of a sign-in flow.
#pragma once

#include <string>

#include "base/expected.h"
#include "oauth/provider.h"
#include "oauth/tokens.h"

namespace zelvo::oauth {

// The form fields in order: grant_type, code, redirect_uri, client_id, code_verifier, and
// client_secret last when the provider settings have one.
std::string code_exchange_form(const OAuthProviderPreset& provider, const std::string& code,
                               const std::string& verifier, const std::string& redirect_uri);

// POSTs the form to the provider's token_url. Errors: "token POST: {}", "token exchange {}: {}"
// with the status and the reply body (token values cut out), or parse_token_response's text.
// Blocks: call it from a pool or flow thread.
Result<OAuthTokens> exchange_authorization_code(const OAuthProviderPreset& provider,
                                                const std::string& code,
                                                const std::string& verifier,
                                                const std::string& redirect_uri);

}  // namespace zelvo::oauth
