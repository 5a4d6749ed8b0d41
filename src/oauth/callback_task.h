// The task of one sign-in flow: waits on the loopback listener for the browser's redirect that
// carries the flow's own state, answers the browser, exchanges the code and writes the outcome
// into the flow's slot exactly once.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "oauth/flows.h"
#include "oauth/loopback.h"
#include "oauth/provider.h"

namespace zelvo::oauth {

struct CallbackFlow {
  OAuthProviderPreset provider;
  std::string expected_state;
  std::string verifier;
  std::string redirect_uri;
  std::shared_ptr<OAuthFlowSlot> slot;
};

struct CallbackLimits {
  // How long the flow waits for its redirect; then it fails and the port is closed.
  std::chrono::milliseconds accept_window = std::chrono::minutes(5);
  // How long one connection may take to send its request and to read the answer.
  std::chrono::milliseconds read_limit = std::chrono::seconds(10);
};

// Requests to another path, and redirects without the flow's state, are answered with a page
// that does not claim success and the flow keeps waiting. When the window closes, the outcome is
// the last such redirect's failure ("missing 'state' in callback", "state mismatch (got {},
// expected {})"), or "OAuth flow timed out (5 minutes)" when none came. A redirect with the
// flow's state ends the flow: "OAuth provider returned error: {}", "missing 'code' in callback",
// or the code exchange's outcome after the "Sign-in complete" page. An accept failure ends it
// with "accept: {}".
void oauth_callback_task(LoopbackListener listener, const CallbackFlow& flow,
                         CallbackLimits limits);

// Runs oauth_callback_task on a thread of its own, detached; it owns the listener until the
// redirect came or the window closed. Error: "sign-in task: {}" when no thread can be started.
Status spawn_oauth_callback_task(LoopbackListener listener, CallbackFlow flow,
                                 CallbackLimits limits = {});

}  // namespace zelvo::oauth
