/*
 * Holds sign-in outcomes between the thread that writes them and the command that collects them.
 * The table and each slot lock separately, and shared pointers let callers use a flow after the
 * table lock is released or the entry is gone.
 */
#include "oauth/flows.h"

namespace zelvo::oauth {

void OAuthFlowSlot::write(FlowOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = std::move(outcome);
}

FlowOutcome OAuthFlowSlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(outcome_, FlowPending{});
}

void PendingOAuthFlows::insert(std::shared_ptr<PendingOAuthFlow> flow) {
  std::lock_guard lock(mutex_);
  // The key is copied first because the next call moves the pointer it is read from.
  std::string key = flow->state_token;
  flows_.insert_or_assign(std::move(key), std::move(flow));
}

std::shared_ptr<PendingOAuthFlow> PendingOAuthFlows::find(const std::string& state_token) {
  std::lock_guard lock(mutex_);
  auto it = flows_.find(state_token);
  return it == flows_.end() ? nullptr : it->second;
}

void PendingOAuthFlows::remove(const std::string& state_token) {
  std::lock_guard lock(mutex_);
  flows_.erase(state_token);
}

PendingOAuthFlows& pending_oauth_flows() {
  // Never destroyed, so that a command task still running while the program exits finds it.
  static PendingOAuthFlows* flows = new PendingOAuthFlows();
  return *flows;
}

}  // namespace zelvo::oauth
