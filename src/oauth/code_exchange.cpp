/*
 * Trades an authorization code for tokens with one blocking POST. The form is built from the
 * provider settings and the flow's own values, and a successful body goes to the token parser.
 * Transport failures and HTTP failures get different error prefixes.
 */
#include "oauth/code_exchange.h"

#include <fmt/format.h>

#include "oauth/reply_text.h"
#include "oauth/token_post.h"
#include "oauth/url.h"

namespace zelvo::oauth {

// OAuth requires the redirect URI to equal the one in the authorization request, and the verifier
// to match the challenge sent there.
std::string code_exchange_form(const OAuthProviderPreset& provider, const std::string& code,
                               const std::string& verifier, const std::string& redirect_uri) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"grant_type", "authorization_code"}, {"code", code},
      {"redirect_uri", redirect_uri},       {"client_id", provider.client_id},
      {"code_verifier", verifier},
  };
  if (provider.client_secret) fields.emplace_back("client_secret", *provider.client_secret);
  return form_encode(fields);
}

Result<OAuthTokens> exchange_authorization_code(const OAuthProviderPreset& provider,
                                                const std::string& code,
                                                const std::string& verifier,
                                                const std::string& redirect_uri) {
  auto reply = post_token_form(provider.token_url,
                               code_exchange_form(provider, code, verifier, redirect_uri));
  if (!reply.ok()) return err(fmt::format("token POST: {}", reply.error()));
  // 200 to 299 count as success; a 302 or 400 becomes an error whose text has the secret, code and
  // verifier handed over for redaction.
  if (reply->status < 200 || reply->status > 299) {
    return err(fmt::format(
        "token exchange {}: {}", http_status_text(reply->status),
        redacted_reply_body(reply->body, {provider.client_secret.value_or(""), code, verifier})));
  }
  return parse_token_response(reply->body);
}

}  // namespace zelvo::oauth
