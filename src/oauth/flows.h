// The sign-in flows the page has not collected yet: each flow's outcome cell, written once by its
// callback task and taken once by oauth_complete, and the process-wide table by state token.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "oauth/tokens.h"

namespace zelvo::oauth {

struct FlowPending {};
struct FlowFailed {
  std::string message;
};
using FlowOutcome = std::variant<FlowPending, OAuthTokens, FlowFailed>;

// The outcome of one flow. Each access holds the slot's own mutex, never the table's.
class OAuthFlowSlot {
 public:
  void write(FlowOutcome outcome);
  // The outcome, leaving pending in its place: a finished outcome is handed out once.
  FlowOutcome take();

 private:
  std::mutex mutex_;
  FlowOutcome outcome_ = FlowPending{};
};

struct PendingOAuthFlow {
  std::string state_token;
  std::string auth_url;
  std::shared_ptr<OAuthFlowSlot> slot;
};

// Entries are added by oauth_start and removed only when oauth_complete hands out an outcome.
class PendingOAuthFlows {
 public:
  // Inserts the flow under its state token, replacing any entry under the same token.
  void insert(std::shared_ptr<PendingOAuthFlow> flow);
  std::shared_ptr<PendingOAuthFlow> find(const std::string& state_token);
  void remove(const std::string& state_token);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<PendingOAuthFlow>> flows_;
};

// The process-wide table, created on first use.
PendingOAuthFlows& pending_oauth_flows();

}  // namespace zelvo::oauth
