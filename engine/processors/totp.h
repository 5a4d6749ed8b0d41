// Time-based one-time codes (RFC 6238): 6 digits from HMAC-SHA-1 of the 30-second step counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::engine::processors {

// A new secret of 16 base32 characters from 10 secure random bytes; nothing when the random
// source failed.
std::optional<std::string> generate_totp_secret();

// The 6-digit code of one step for a base32 secret; nothing when the secret does not decode.
std::optional<std::string> totp_code(std::string_view secret, std::int64_t step);

// The code matches the current step or one of up to `window` steps before or after it.
bool verify_totp(std::string_view secret, std::string_view code, std::int64_t window,
                 std::int64_t now_ms);

}  // namespace zelvo::engine::processors
