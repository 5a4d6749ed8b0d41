// The system's token record and the reading of a token endpoint's reply into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::oauth {

struct OAuthTokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<uint64_t> expires_at;  // whole seconds since the Unix epoch

  bool operator==(const OAuthTokens&) const = default;
};

// Whole seconds since the Unix epoch by the system clock, 0 when it reads earlier.
uint64_t unix_now_seconds();

// Reads the reply body; the expiry is `now` plus "expires_in" (wrapping as unsigned 64-bit).
// Error: "parse token JSON: {} (body: {})" with the reader's message and the shortened body,
// token values cut out.
Result<OAuthTokens> parse_token_response(std::string_view body, uint64_t now);
Result<OAuthTokens> parse_token_response(std::string_view body);

}  // namespace zelvo::oauth
