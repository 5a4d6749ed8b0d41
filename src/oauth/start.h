// Starting a sign-in flow: the provider settings, the loopback listener, the state token and the
// PKCE pair, the consent URL, and the flow's entry in the table of pending flows.
#pragma once

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "oauth/callback_task.h"

namespace zelvo::oauth {

// The body of oauth_start: answers {"auth_url", "state"} once the flow's task waits for the
// browser. On error nothing is left behind (no listener, task or table entry).
Result<nlohmann::json> oauth_start_body(const nlohmann::json& payload,
                                        const CallbackLimits& limits = {});

}  // namespace zelvo::oauth
