// The session pool against the real Dovecot, through a relay that counts connections and bytes
// and can cut links: the session limit, reuse, the NOOP check of long-idle sessions (on a manual
// clock), the idle limit, the keep-alive, closing, and the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "mail/imap/pool.h"
#include "mail/imap/pool_registry.h"
#include "platform/runtime/clock.h"
#include "support/dovecot_env.h"
#include "support/tcp_relay.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;
using platform::runtime::ManualClock;

// Waits up to five seconds for `done`.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class Pool : public ::testing::Test {
 protected:
  void SetUp() override { test::trust_dovecot_ca(); }

  std::shared_ptr<ImapPool> make_pool(const std::string& user, PoolOptions options = {},
                                      std::optional<uint32_t> max_sessions = std::nullopt) {
    auto params = test::dovecot_params(test::own_user(user), relay.port());
    params.max_sessions = max_sessions;
    options.clock = &clock;
    return ImapPool::create(params, options);
  }

  test::TcpRelay relay{test::dovecot_port()};
  ManualClock clock;
};

TEST_F(Pool, FourOperationsAtOnceUseThreeSessions) {
  auto pool = make_pool("four");
  std::vector<PoolGuard> held;
  for (int i = 0; i < 3; ++i) {
    auto g = pool->checkout();
    ASSERT_TRUE(g.ok()) << g.error();
    held.push_back(std::move(*g));
  }
  auto fourth = std::async(std::launch::async, [&] {
    auto g = pool->checkout();
    bool ok = g.ok() && g->session().noop().ok();
    return ok;
  });
  EXPECT_EQ(fourth.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(pool->sessions_opened(), 3u);

  // What one NOOP costs on the wire, to tell the fourth operation's own NOOP from a check.
  uint64_t bytes_before = relay.client_bytes();
  ASSERT_TRUE(held[1].session().noop().ok());
  uint64_t one_noop = relay.client_bytes() - bytes_before;

  bytes_before = relay.client_bytes();
  held.front().release();  // back to the idle list; the fourth takes it without a check
  ASSERT_EQ(fourth.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(fourth.get());
  EXPECT_EQ(pool->sessions_opened(), 3u);
  EXPECT_EQ(relay.connections(), 3);
  EXPECT_EQ(relay.client_bytes() - bytes_before, one_noop)
      << "only the fourth operation's own NOOP went out";
}

TEST_F(Pool, KeepsAtMostThreeIdleSessions) {
  auto pool = make_pool("idle", {}, 4);
  std::vector<PoolGuard> held;
  for (int i = 0; i < 4; ++i) {
    auto g = pool->checkout();
    ASSERT_TRUE(g.ok()) << g.error();
    held.push_back(std::move(*g));
  }
  held.clear();
  EXPECT_EQ(pool->idle_count(), 3u);
  EXPECT_TRUE(eventually([&] { return relay.open_links() == 3; }));
}

TEST_F(Pool, ChecksWithNoopOnlyFromNinetySecondsIdle) {
  auto pool = make_pool("age");
  pool->checkout()->release();
  relay.cut_all();  // the idle session's connection dies unnoticed

  // 89 s: handed out unchecked, dead as it is.
  clock.advance(89s);
  uint64_t bytes = relay.client_bytes();
  auto unchecked = pool->checkout();
  ASSERT_TRUE(unchecked.ok());
  EXPECT_EQ(relay.client_bytes(), bytes);
  EXPECT_EQ(pool->sessions_opened(), 1u);
  EXPECT_FALSE(unchecked->session().noop().ok());
  unchecked->release();
  EXPECT_EQ(pool->idle_count(), 0u) << "a broken session is never returned";

  // 90 s: NOOP first; the dead session is closed and a new one opened.
  pool->checkout()->release();
  relay.cut_all();
  clock.advance(90s);
  auto replaced = pool->checkout();
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(pool->sessions_opened(), 3u);
  EXPECT_TRUE(replaced->session().noop().ok());
  replaced->release();

  // A healthy session idle for 90 s answers the NOOP and is reused.
  clock.advance(120s);
  bytes = relay.client_bytes();
  auto reused = pool->checkout();
  ASSERT_TRUE(reused.ok());
  EXPECT_GT(relay.client_bytes(), bytes);
  EXPECT_EQ(pool->sessions_opened(), 3u);
}

TEST_F(Pool, KeepaliveRefreshesHealthySessionsAndDropsDeadOnes) {
  PoolOptions manual;
  manual.keepalive_every = 1h;  // cycles run only when the test calls them
  auto pool = make_pool("keepalive", manual);
  pool->checkout()->release();
  clock.advance(100s);
  uint64_t bytes = relay.client_bytes();
  pool->keepalive_cycle();
  EXPECT_GT(relay.client_bytes(), bytes);
  EXPECT_EQ(pool->idle_count(), 1u);
  // The NOOP renewed its return time: no check at the next checkout.
  bytes = relay.client_bytes();
  pool->checkout()->release();
  EXPECT_EQ(relay.client_bytes(), bytes);

  relay.cut_all();
  pool->keepalive_cycle();
  EXPECT_EQ(pool->idle_count(), 0u);

  // The pool's own thread runs the cycles on its schedule.
  PoolOptions quick;
  quick.keepalive_every = 100ms;
  auto busy = make_pool("keepalive-thread", quick);
  busy->checkout()->release();
  relay.cut_all();
  EXPECT_TRUE(eventually([&] { return busy->idle_count() == 0; }));
}

TEST_F(Pool, KeepaliveLeavesSessionsAloneWhenAllPermitsAreTaken) {
  PoolOptions manual;
  manual.keepalive_every = 1h;
  auto pool = make_pool("keepalive-busy", manual, 1);
  pool->checkout()->release();
  auto holder = std::async(std::launch::async, [&] { return pool->checkout(); });
  auto held = holder.get();
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(pool->idle_count(), 0u);
  uint64_t bytes = relay.client_bytes();
  pool->keepalive_cycle();
  EXPECT_EQ(relay.client_bytes(), bytes);
}

TEST_F(Pool, CloseInterruptsAndRefusesCheckouts) {
  auto pool = make_pool("close", {}, 1);
  pool->checkout()->release();
  auto extra = make_pool("close", {}, 1);  // a second pool, to show it is left alone
  extra->checkout()->release();

  std::promise<void> idling;
  auto holder = std::async(std::launch::async, [&] {
    auto g = pool->checkout();
    if (!g.ok() || !g->session().select("INBOX").ok() || !g->session().idle_start().ok()) {
      idling.set_value();
      return std::string("could not start IDLE");
    }
    idling.set_value();
    auto wake = g->session().idle_wait(platform::net::Clock::now() + 60s);
    return wake.ok() ? std::string("woke") : wake.error().text();
  });
  idling.get_future().wait();
  auto waiter = std::async(std::launch::async, [&] { return pool->checkout(); });
  EXPECT_EQ(waiter.wait_for(200ms), std::future_status::timeout);

  pool->close();
  ASSERT_EQ(holder.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(holder.get(), "io: interrupted");
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  auto refused = waiter.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "IMAP pool semaphore closed");
  EXPECT_EQ(pool->checkout().error(), "IMAP pool semaphore closed");
  EXPECT_EQ(pool->idle_count(), 0u);

  EXPECT_EQ(extra->idle_count(), 1u);
  EXPECT_TRUE(extra->checkout().ok());
}

TEST_F(Pool, RegistryKeepsOnePoolPerKeyUntilReplacedOrClosed) {
  const std::string key = "registry-" + test::own_user("registry");
  auto right = test::dovecot_params(test::own_user("registry"), relay.port());
  auto wrong = right;
  wrong.password = "wrong";

  auto first = pool_for_key(key, wrong);
  EXPECT_EQ(pool_for_key(key, right), first) << "the parameters of the first request stay";
  EXPECT_EQ(first->params().password, "wrong");
  auto refused = first->checkout();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("IMAP login: no response: ", 0), 0u) << refused.error();

  auto replaced = replace_pool(key, right);
  EXPECT_TRUE(first->closed());
  EXPECT_EQ(pool_for_key(key, wrong), replaced);
  auto g = replaced->checkout();
  ASSERT_TRUE(g.ok()) << g.error();
  g->release();

  close_pool(key);
  EXPECT_TRUE(replaced->closed());
  EXPECT_TRUE(eventually([&] { return relay.open_links() == 0; }));
  auto fresh = pool_for_key(key, right);
  EXPECT_NE(fresh, replaced);
  EXPECT_FALSE(fresh->closed());
  close_pool(key);

  EXPECT_EQ(direct_pool_key("imap.example.com", 993, "alice"),
            "zqk-direct:imap.example.com:993:alice");
}

}  // namespace
}  // namespace zelvo::mail
