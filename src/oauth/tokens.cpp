/*
 * Turns a token endpoint's reply into OAuthTokens, changing its relative lifetime into an absolute
 * expiry. Only the overload without `now` reads the clock, so the other one's result depends on
 * its arguments alone.
 */
#include "oauth/tokens.h"

#include <fmt/format.h>

#include <chrono>

#include "oauth/reply_text.h"
#include "records/token_reply.h"

namespace zelvo::oauth {

uint64_t unix_now_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

Result<OAuthTokens> parse_token_response(std::string_view body, uint64_t now) {
  auto reply = records::token_reply_from_json(body);
  if (!reply.ok()) {
    // A reply that fails to parse can still contain tokens, hence the redacted excerpt instead of
    // the raw body.
    return err(
        fmt::format("parse token JSON: {} (body: {})", reply.error(), shortened_reply_body(body)));
  }
  OAuthTokens tokens;
  tokens.access_token = std::move(reply->access_token);
  tokens.refresh_token = std::move(reply->refresh_token);
  // With `now` at 1000 and a lifetime of 3600 the expiry is 4600; without a lifetime expires_at
  // stays unset.
  if (reply->expires_in) tokens.expires_at = now + *reply->expires_in;
  return tokens;
}

Result<OAuthTokens> parse_token_response(std::string_view body) {
  return parse_token_response(body, unix_now_seconds());
}

}  // namespace zelvo::oauth
