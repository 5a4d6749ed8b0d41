/*
 * Prepares a sign-in flow and returns its consent URL without waiting for the user's answer. The
 * listener is opened early because its port is part of the redirect URI, which both the URL and
 * the callback task need. The task and the table entry hold the same slot.
 */
#include "oauth/start.h"

#include "oauth/flows.h"
#include "oauth/loopback.h"
#include "oauth/provider.h"
#include "oauth/random.h"
#include "oauth/url.h"

namespace zelvo::oauth {

Result<nlohmann::json> oauth_start_body(const nlohmann::json& payload,
                                        const CallbackLimits& limits) {
  ZELVO_ASSIGN_OR_RETURN(OAuthProviderPreset provider, oauth_provider_from_payload(payload));
  ZELVO_ASSIGN_OR_RETURN(LoopbackListener listener, LoopbackListener::open());
  std::string redirect_uri = loopback_redirect_uri(listener.port());
  // The lengths include the prefix, which leaves 21 and 61 random characters of six bits each, or
  // 126 and 366 bits.
  ZELVO_ASSIGN_OR_RETURN(std::string state, oauth_random_token("st_", 24));
  ZELVO_ASSIGN_OR_RETURN(std::string verifier, oauth_random_token("vf_", 64));

  // Must be built before provider and redirect_uri are moved into the task below. Only the
  // challenge enters the URL; the verifier itself goes to the task.
  std::string auth_url =
      authorization_url(AuthorizationRequest{provider.auth_url, provider.client_id, redirect_uri,
                                             provider.scopes, state, pkce_challenge(verifier)});

  auto slot = std::make_shared<OAuthFlowSlot>();
  // Spawning can fail, so it precedes the insert: a failure then leaves no entry in the table.
  ZELVO_RETURN_IF_ERROR(spawn_oauth_callback_task(
      std::move(listener),
      CallbackFlow{std::move(provider), state, std::move(verifier), std::move(redirect_uri), slot},
      limits));
  pending_oauth_flows().insert(
      std::make_shared<PendingOAuthFlow>(PendingOAuthFlow{state, auth_url, slot}));
  return nlohmann::json{{"auth_url", std::move(auth_url)}, {"state", std::move(state)}};
}

}  // namespace zelvo::oauth
