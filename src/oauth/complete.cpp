/*
 * Answers a poll for one flow's result. It looks the flow up by state token, takes the outcome
 * from its slot and, once that is final, drops the table entry before reporting tokens or failure.
 */
#include "oauth/complete.h"

#include <fmt/format.h>

#include "oauth/flows.h"

namespace zelvo::oauth {

Result<nlohmann::json> oauth_complete_body(const std::string& state_token) {
  auto& flows = pending_oauth_flows();
  auto flow = flows.find(state_token);
  if (!flow) return err(fmt::format("unknown state token '{}'", state_token));

  FlowOutcome outcome = flow->slot->take();
  if (std::holds_alternative<FlowPending>(outcome)) {
    return nlohmann::json{{"status", "pending"}};
  }
  // Failures are forgotten as well, so a later poll gets the unknown-token error. The local shared
  // pointer keeps the flow alive past the removal.
  flows.remove(state_token);
  if (auto* failed = std::get_if<FlowFailed>(&outcome)) return err(std::move(failed->message));

  auto& tokens = std::get<OAuthTokens>(outcome);
  nlohmann::json answer = {{"access_token", std::move(tokens.access_token)},
                           {"expires_at", nullptr},
                           {"refresh_token", nullptr},
                           {"status", "complete"}};
  if (tokens.refresh_token) answer["refresh_token"] = std::move(*tokens.refresh_token);
  if (tokens.expires_at) answer["expires_at"] = *tokens.expires_at;
  return answer;
}

}  // namespace zelvo::oauth
