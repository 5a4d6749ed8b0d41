// The random texts of a sign-in flow: the state token and the PKCE verifier, drawn from the
// operating system's cryptographic random source, and the verifier's S256 challenge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::oauth {

// `prefix` followed by random characters of the URL-safe base64 alphabet up to `total_length`
// characters in all; each character is uniform over the 64 entries. Fails only when the random
// source does.
Result<std::string> oauth_random_token(std::string_view prefix, size_t total_length);

// The PKCE S256 challenge: SHA-256 of the verifier's bytes in URL-safe base64 without padding.
std::string pkce_challenge(std::string_view verifier);

}  // namespace zelvo::oauth
