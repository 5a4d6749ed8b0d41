/*
 * Checks when an access token counts as due and how the shared token state renews it. token_due
 * decides from the expiry and the fields a refresh needs; ensure_fresh then calls the refresh
 * function it is given, stores the reply, and passes the new tokens to the persist function when
 * there is one. A caller can pick up renewed tokens once through take_refreshed. The refresh
 * functions here are local lambdas, so no test needs a token server. The last two tests call
 * ensure_fresh from several threads on one state, where callers that arrive during a refresh wait
 * for its outcome.
 */
#include "dav/token_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zelvo::dav {
namespace {

// Holds every field a refresh needs except the client secret, so the expiry alone decides whether
// the token is due.
dav::DavTokenValues refreshable(uint64_t expires_at) {
  DavTokenValues v;
  v.access_token = "old-access";
  v.refresh_token = "old-refresh";
  v.client_id = "client";
  v.token_url = "http://127.0.0.1:1/token";
  v.expires_at = expires_at;
  return v;
}

TEST(TokenDue, SixtySecondMarginAndCompleteness) {
  const uint64_t now = 1'700'000'000;
  EXPECT_FALSE(dav::token_due(refreshable(now + 1000), now));
  // The margin includes its edge: 61 seconds left is still fresh, while 60 seconds left is already
  // due.
  EXPECT_FALSE(dav::token_due(refreshable(now + 61), now));
  EXPECT_TRUE(dav::token_due(refreshable(now + 60), now));
  EXPECT_TRUE(dav::token_due(refreshable(now - 5), now));
  // The pointers to members let one loop clear each required field in turn. The token has expired
  // in each round, yet without that field no refresh is possible and it must not count as due.
  for (auto field : {&dav::DavTokenValues::refresh_token, &dav::DavTokenValues::token_url,
                     &dav::DavTokenValues::client_id}) {
    dav::DavTokenValues v = refreshable(now - 5);
    v.*field = std::nullopt;
    EXPECT_FALSE(dav::token_due(v, now));
  }
  dav::DavTokenValues no_expiry = refreshable(0);
  no_expiry.expires_at = std::nullopt;
  EXPECT_FALSE(dav::token_due(no_expiry, now));
}

TEST(DavTokenState, RefreshReplacesTokensAndPersistsThem) {
  // 30 seconds left is inside the 60-second margin, so the first ensure_fresh call must refresh
  // although the token has not yet expired.
  dav::DavTokenState state(refreshable(oauth::unix_now_seconds() + 30));
  std::vector<std::string> asked;
  std::vector<oauth::OAuthTokens> persisted;
  auto refresh = [&](const std::string& url, const std::string& client,
                     const std::optional<std::string>& secret,
                     const std::string& refresh_token) -> Result<oauth::OAuthTokens> {
    asked = {url, client, secret.value_or("<none>"), refresh_token};
    return oauth::OAuthTokens{"new-access", "new-refresh", oauth::unix_now_seconds() + 3600};
  };
  auto persist = [&](const std::string& account, const oauth::OAuthTokens& tokens) {
    EXPECT_EQ(account, "acct");
    persisted.push_back(tokens);
  };
  ASSERT_TRUE(state.ensure_fresh("acct", refresh, persist));
  EXPECT_EQ(asked, (std::vector<std::string>{"http://127.0.0.1:1/token", "client", "<none>",
                                             "old-refresh"}));
  ASSERT_EQ(persisted.size(), 1u);
  EXPECT_EQ(state.values().access_token, "new-access");
  EXPECT_EQ(state.values().refresh_token, "new-refresh");
  auto taken = state.take_refreshed();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->access_token, "new-access");
  // Taking the tokens clears them, so a second call has nothing to hand out until another refresh
  // succeeds.
  EXPECT_FALSE(state.take_refreshed());

  // Fresh now: nothing is asked again.
  asked.clear();
  ASSERT_TRUE(state.ensure_fresh("acct", refresh, persist));
  EXPECT_TRUE(asked.empty());
}

TEST(DavTokenState, AReplyWithoutLifetimeStopsLaterRefreshes) {
  dav::DavTokenState state(refreshable(oauth::unix_now_seconds()));
  int calls = 0;
  auto refresh = [&](auto&&...) -> Result<oauth::OAuthTokens> {
    ++calls;
    // The reply has neither a new refresh token nor an expiry. The old refresh token is kept, but
    // the old expiry is dropped; without an expiry token_due is false, so the second call asks
    // nothing.
    return oauth::OAuthTokens{"forever", std::nullopt, std::nullopt};
  };
  ASSERT_TRUE(state.ensure_fresh("a", refresh, nullptr));
  ASSERT_TRUE(state.ensure_fresh("a", refresh, nullptr));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(state.values().expires_at, std::nullopt);
  EXPECT_EQ(state.values().refresh_token, "old-refresh");
}

TEST(DavTokenState, FailureChangesNothing) {
  dav::DavTokenState state(refreshable(oauth::unix_now_seconds()));
  bool persisted = false;
  auto status = state.ensure_fresh(
      "a",
      [](auto&&...) -> Result<oauth::OAuthTokens> { return err("refresh 400 Bad Request: {}"); },
      [&](auto&&...) { persisted = true; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "token refresh: refresh 400 Bad Request: {}");
  EXPECT_FALSE(persisted);
  // The expected values are rebuilt from the state's own expiry, because the clock may have moved
  // on since the state was made. The comparison therefore covers the tokens, client id and URL.
  EXPECT_EQ(state.values(), refreshable(state.values().expires_at.value()));
  EXPECT_FALSE(state.take_refreshed());
}

TEST(DavTokenState, ConcurrentCallersShareOneRefresh) {
  dav::DavTokenState state(refreshable(oauth::unix_now_seconds()));
  std::atomic<int> calls{0};
  auto refresh = [&](auto&&...) -> Result<oauth::OAuthTokens> {
    ++calls;
    // The pause keeps the first refresh running while the other threads arrive. A thread that
    // comes later still finds an expiry an hour ahead, so the count stays at 1 either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return oauth::OAuthTokens{"shared", "r2", oauth::unix_now_seconds() + 3600};
  };
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (state.ensure_fresh("a", refresh, nullptr)) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(state.values().access_token, "shared");
}

TEST(DavTokenState, WaitersTakeTheOutcomeOfAFailedRefresh) {
  dav::DavTokenState state(refreshable(oauth::unix_now_seconds()));
  std::atomic<int> calls{0};
  auto refresh = [&](auto&&...) -> Result<oauth::OAuthTokens> {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return err("refresh POST: unreachable");
  };
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      auto status = state.ensure_fresh("a", refresh, nullptr);
      // Each caller gets the same prefixed error, whether it ran the refresh itself or waited for
      // another thread's.
      if (!status && status.error() == "token refresh: refresh POST: unreachable") ++failed;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 6);
  // An exact count would be unreliable: a failure leaves the token due, so a thread that starts
  // after the first refresh has ended runs its own. Fewer than 6 calls shows that at least one
  // thread shared a result.
  EXPECT_LT(calls.load(), 6);
}

}  // namespace
}  // namespace zelvo::dav
