// The provider settings of one sign-in flow: a built-in preset (Google, Microsoft) or custom
// endpoints, with the client entered by the user, read from the page's payload.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"

namespace zelvo::oauth {

struct OAuthProviderPreset {
  std::string name;  // "google", "microsoft" or "custom"
  std::string auth_url;
  std::string token_url;
  std::string client_id;  // may be empty
  std::vector<std::string> scopes;
  std::optional<std::string> client_secret;  // absent when not given or empty
};

// The built-in preset of that exact (case-sensitive) name, with an empty client; none for any
// other name.
std::optional<OAuthProviderPreset> oauth_builtin_preset(const std::string& name);

// Reads the payload of oauth_start. A key of a non-object payload reads as null. Errors:
// "unknown provider preset '{}'", "missing auth_url", "missing token_url", "missing client_id".
Result<OAuthProviderPreset> oauth_provider_from_payload(const nlohmann::json& payload);

// "missing client_id".
Unexpected<Error> missing_client_id_error();

// The payload's member under `key`, or null when absent or when the payload is no object.
const nlohmann::json& payload_member(const nlohmann::json& payload, const char* key);

// The client secret as the payload gives it: only a text of at least one character counts.
std::optional<std::string> payload_client_secret(const nlohmann::json& payload);

}  // namespace zelvo::oauth
