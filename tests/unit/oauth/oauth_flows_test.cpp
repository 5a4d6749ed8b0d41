/*
 * Registers flows directly in pending_oauth_flows() and writes their outcomes by hand, so
 * oauth_complete_body is tested without a listener or token server. The registry outlives a single
 * test, which is why the tests use distinct state tokens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "oauth/complete.h"
#include "oauth/flows.h"

namespace zelvo::oauth {
namespace {

// The registered flow and the caller share the slot, so what a test writes later is what
// oauth_complete_body finds.
std::shared_ptr<OAuthFlowSlot> add_flow(const std::string& state) {
  auto slot = std::make_shared<OAuthFlowSlot>();
  pending_oauth_flows().insert(
      std::make_shared<PendingOAuthFlow>(PendingOAuthFlow{state, "https://x", slot}));
  return slot;
}

TEST(OAuthComplete, HandsAFinishedOutcomeToExactlyOneOfManyCallers) {
  auto slot = add_flow("st_race");
  // Written before the threads start, so the callers compete for an outcome that is already there.
  slot->write(OAuthTokens{"at", std::nullopt, 99});
  std::atomic<int> complete{0};
  std::atomic<int> other{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      auto outcome = oauth_complete_body("st_race");
      if (outcome.ok() && (*outcome)["status"] == "complete") {
        EXPECT_EQ((*outcome)["expires_at"], 99);
        EXPECT_TRUE((*outcome)["refresh_token"].is_null());
        ++complete;
      } else {
        // A caller that loses the race may find the flow gone or still see it as pending; both are
        // accepted, but a second set of tokens is not.
        EXPECT_TRUE(!outcome.ok() ? outcome.error() == "unknown state token 'st_race'"
                                  : (*outcome)["status"] == "pending");
        ++other;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(complete.load(), 1);
  EXPECT_EQ(other.load(), 7);
}

TEST(OAuthComplete, AFailureIsAnsweredOnceThenTheFlowIsForgotten) {
  auto slot = add_flow("st_failed");
  EXPECT_EQ((*oauth_complete_body("st_failed"))["status"], "pending");
  // Until this write the flow answers pending and stays registered; the first call after it takes
  // the failure and removes the flow.
  slot->write(FlowFailed{"missing 'code' in callback"});
  auto failed = oauth_complete_body("st_failed");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "missing 'code' in callback");
  EXPECT_EQ(oauth_complete_body("st_failed").error(), "unknown state token 'st_failed'");
}

}  // namespace
}  // namespace zelvo::oauth
