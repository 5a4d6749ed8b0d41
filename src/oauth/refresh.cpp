/*
 * Trades a refresh token for new tokens in one POST and shapes the outcome as JSON.
 * oauth_refresh_body checks the payload, then refresh_access_token sends the form and reads the
 * reply. Nothing is stored here, so the caller has to keep the refresh token that comes back,
 * which may differ from the one sent.
 */
#include "oauth/refresh.h"

#include <fmt/format.h>

#include "oauth/provider.h"
#include "oauth/reply_text.h"
#include "oauth/token_post.h"
#include "oauth/url.h"

namespace zelvo::oauth {

std::string refresh_form(const std::string& client_id,
                         const std::optional<std::string>& client_secret,
                         const std::string& refresh_token) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"grant_type", "refresh_token"},
      {"refresh_token", refresh_token},
      {"client_id", client_id},
  };
  if (client_secret) fields.emplace_back("client_secret", *client_secret);
  return form_encode(fields);
}

Result<OAuthTokens> refresh_access_token(const std::string& token_url, const std::string& client_id,
                                         const std::optional<std::string>& client_secret,
                                         const std::string& refresh_token) {
  auto reply = post_token_form(token_url, refresh_form(client_id, client_secret, refresh_token));
  if (!reply.ok()) return err(fmt::format("refresh POST: {}", reply.error()));
  // The status decides before the body is parsed, so a reply outside 200 to 299 is an error even
  // if it holds tokens.
  if (reply->status < 200 || reply->status > 299) {
    // Both request secrets are passed along because redaction by field name would miss them
    // elsewhere in the reply. An absent client secret becomes an empty text, which is skipped as
    // too short.
    return err(
        fmt::format("refresh {}: {}", http_status_text(reply->status),
                    redacted_reply_body(reply->body, {client_secret.value_or(""), refresh_token})));
  }
  auto tokens = parse_token_response(reply->body);
  if (!tokens.ok()) return tokens;
  // OAuth lets a server omit the refresh token while the old one stays in use, so the old one is
  // filled in and callers can store the result as it is.
  if (!tokens->refresh_token) tokens->refresh_token = refresh_token;
  return tokens;
}

Result<nlohmann::json> oauth_refresh_body(const nlohmann::json& payload) {
  const auto& token_url = payload_member(payload, "token_url");
  if (!token_url.is_string()) return err("missing token_url");
  const auto& client_id = payload_member(payload, "client_id");
  if (!client_id.is_string()) return missing_client_id_error();
  auto client_secret = payload_client_secret(payload);
  const auto& refresh_token = payload_member(payload, "refresh_token");
  if (!refresh_token.is_string()) return err("missing refresh_token");

  ZELVO_ASSIGN_OR_RETURN(
      OAuthTokens tokens,
      refresh_access_token(token_url.get<std::string>(), client_id.get<std::string>(),
                           client_secret, refresh_token.get<std::string>()));
  // The move empties only access_token; the other members are still read afterwards. Starting
  // expires_at as null keeps the key in the answer either way.
  nlohmann::json answer = {{"access_token", std::move(tokens.access_token)},
                           {"expires_at", nullptr},
                           {"refresh_token", tokens.refresh_token.value_or("")}};
  if (tokens.expires_at) answer["expires_at"] = *tokens.expires_at;
  return answer;
}

}  // namespace zelvo::oauth
