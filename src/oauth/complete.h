// Collecting the outcome of a sign-in flow: pending until the flow's task has written it, then
// the tokens or the failure exactly once, after which the flow is forgotten.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "base/expected.h"

namespace zelvo::oauth {

// {"status": "pending"}, or {"access_token", "expires_at", "refresh_token", "status": "complete"}
// (null for an absent refresh token or expiry), or the flow's failure text; "unknown state token
// '{}'" for a flow that was never started or was already collected.
Result<nlohmann::json> oauth_complete_body(const std::string& state_token);

}  // namespace zelvo::oauth
