// The adapter's retry frame against the real Dovecot through a relay: a link cut or stalled in
// the middle of an operation, server errors that do and do not break a session, and checkout
// failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"
#include "support/dovecot_env.h"
#include "support/tcp_relay.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;
namespace imap = platform::imap;

// Tests hand run_with_retry callbacks that count their runs in `attempts` and, where a fault is
// wanted, cut or stall the relay from inside, so that it hits a session already checked out. The
// outcome is then read from several sides: the returned status, the relay's connection count and
// the pool's idle count. Adapter, pool() and TearDown all go by the same `id`, so the assertions
// look at the pool the callback's session came from.
class Retry : public ::testing::Test {
 protected:
  void SetUp() override { test::trust_dovecot_ca(); }
  // Runs before the fixture's members are destroyed, so the pool is closed while the relay is
  // still there.
  void TearDown() override { close_pool(id); }

  // An adapter whose account has a pool of its own, reached through the relay.
  ImapAdapter adapter(std::chrono::steady_clock::duration limit = kImapAttemptLimit) {
    // The port is the relay's, not the server's: only then can the account's links be cut, stalled
    // and counted.
    return ImapAdapter(test::dovecot_account(id, test::own_user(id), relay.port()), limit);
  }
  // Called only after an adapter has asked for a session under this id; the empty second argument
  // carries no account.
  std::shared_ptr<ImapPool> pool() { return pool_for_key(id, {}); }

  // Opens `count` sessions at once, without a time limit, and returns them to the idle list: the
  // attempts that follow take them, so that their limit runs out on the stalled link alone and
  // never on connecting and signing in, which a busy machine may make slow.
  void warm(const ImapAdapter& a, int count) {
    // The guards are held together because a guard dropped inside the loop would give its session
    // back, and the next checkout could take that one again instead of opening another.
    std::vector<PoolGuard> held;
    for (int i = 0; i < count; ++i) {
      auto guard = a.acquire_session();
      ASSERT_TRUE(guard.ok()) << guard.error();
      held.push_back(std::move(*guard));
    }
    // Hands the sessions back before the count below; at the end of the scope would be too late.
    held.clear();
    ASSERT_EQ(pool()->idle_count(), static_cast<size_t>(count));
  }

  std::string id =
      "retry-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // gtest builds a new fixture for each test, so the relay's connection count and `attempts` start
  // from zero.
  test::TcpRelay relay{test::dovecot_port()};
  std::atomic<int> attempts{0};
};

TEST_F(Retry, ALinkCutMidOperationIsRetriedOnAFreshSession) {
  auto a = adapter();
  auto r = a.run_with_retry([&](imap::Session& s) -> imap::ImapResult<uint32_t> {
    ++attempts;
    auto status = s.select("INBOX");
    if (!status.ok()) {
      return std::move(status).take_error();
    }
    // Only the first run cuts the link, after its SELECT has succeeded, so the NOOP is the command
    // that meets the dead link.
    if (attempts == 1) {
      relay.cut_all();
    }
    auto again = s.noop();
    if (!again.ok()) {
      return std::move(again).take_error();
    }
    // The INBOX is expected to be empty, so 0 + 42 gives 42; the offset tells the callback's own
    // result from a default zero.
    return status->exists + 42;
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 42u);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(relay.connections(), 2);
  EXPECT_EQ(pool()->sessions_opened(), 2u);
  EXPECT_EQ(pool()->idle_count(), 1u) << "the broken session is gone, the fresh one is back";
  EXPECT_EQ(relay.open_links(), 1);
}

TEST_F(Retry, TwoBrokenAttemptsAnswerTheSecondErrorAfterRetry) {
  auto a = adapter();
  Status r = a.run_with_retry([&](imap::Session& s) {
    ++attempts;
    relay.cut_all();
    return s.noop();
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "connection lost (after retry)");
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(pool()->idle_count(), 0u) << "the second broken session is closed too";
}

TEST_F(Retry, AStalledAttemptTimesOutAndTheNextSucceeds) {
  auto a = adapter(1s);
  // An ASSERT inside warm() returns from warm() alone; this wrapper is what stops the test when
  // warming fails.
  ASSERT_NO_FATAL_FAILURE(warm(a, 2));
  auto start = std::chrono::steady_clock::now();
  Status r = a.run_with_retry([&](imap::Session& s) {
    if (++attempts == 1) {
      relay.set_stalled(true);
      auto stuck = s.noop();
      // The stall is lifted once the NOOP has given up, or the second attempt would stall as well.
      relay.set_stalled(false);
      return stuck;
    }
    return s.noop();
  });
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(attempts, 2);
  // The clock started after warming, so a full second shows that the first attempt waited out its
  // limit.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(pool()->idle_count(), 1u);
  EXPECT_EQ(relay.connections(), 2) << "both attempts ran on the warmed sessions";
}

TEST_F(Retry, TwoStalledAttemptsTimeOutAfterRetry) {
  auto a = adapter(500ms);
  // Each timed-out attempt uses up one session, so two are needed: 2 - 2 leaves the idle count of
  // 0 checked below.
  ASSERT_NO_FATAL_FAILURE(warm(a, 2));
  Status r = a.run_with_retry([&](imap::Session& s) {
    ++attempts;
    relay.set_stalled(true);
    auto stuck = s.noop();
    relay.set_stalled(false);
    return stuck;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "IMAP op timed out after retry");
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(pool()->idle_count(), 0u) << "a timed-out session is never returned";
  EXPECT_EQ(relay.connections(), 2) << "both attempts ran on the warmed sessions";
}

TEST_F(Retry, ServerRefusalsThatLeaveTheSessionUsableAreAnsweredAtOnce) {
  auto a = adapter();
  Status no = a.run_with_retry([&](imap::Session& s) -> imap::ImapResult<void> {
    ++attempts;
    auto r = s.select("Nope");
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    return {};
  });
  ASSERT_FALSE(no.ok());
  // rfind with position 0 tests for a prefix; whatever the server adds after it is left open.
  EXPECT_EQ(no.error().rfind("no response: Mailbox doesn't exist: Nope", 0), 0u) << no.error();
  EXPECT_EQ(attempts, 1);

  // A failed SELECT leaves no mailbox selected, so the reused session has nothing for UID FETCH to
  // act on. `attempts` is not reset between the three calls: it goes 1, 2, 3, and a retry would
  // make it jump by two.
  Status bad = a.run_with_retry([&](imap::Session& s) -> imap::ImapResult<void> {
    ++attempts;
    auto r = s.run("UID FETCH 1 FLAGS");  // no mailbox selected
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    return {};
  });
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("bad response: No mailbox selected", 0), 0u) << bad.error();
  EXPECT_EQ(attempts, 2);

  Status refused = a.run_with_retry([&](imap::Session& s) -> imap::ImapResult<void> {
    ++attempts;
    auto r = s.select("a\nb");
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    return {};
  });
  EXPECT_EQ(refused.error(), "validate: mailbox name holds a carriage return, line feed or NUL");
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(relay.connections(), 1) << "one session served all three";
  EXPECT_EQ(pool()->idle_count(), 1u);
}

// The answer is a "bad response" like the one for UID FETCH without a mailbox, yet this one is
// retried, so the kind of response alone does not decide.
TEST_F(Retry, AnUnknownCommandBreaksTheSessionAndIsRetriedOnce) {
  auto a = adapter();
  Status r = a.run_with_retry([&](imap::Session& s) -> imap::ImapResult<void> {
    ++attempts;
    auto done = s.run("XFROBNICATE");
    if (!done.ok()) {
      return std::move(done).take_error();
    }
    return {};
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("bad response: Error in IMAP command XFROBNICATE: Unknown command", 0),
            0u)
      << r.error();
  EXPECT_NE(r.error().find(" (after retry)"), std::string::npos);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(relay.connections(), 2);
  EXPECT_EQ(pool()->idle_count(), 0u);
}

TEST_F(Retry, ACheckoutFailureIsAnsweredWithoutRetry) {
  auto account = test::dovecot_account(id, test::own_user(id), relay.port());
  account.password = "wrong";
  ImapAdapter wrong(account);
  Status r = wrong.run_with_retry([&](imap::Session& s) {
    ++attempts;
    return s.noop();
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("IMAP login: no response: ", 0), 0u) << r.error();
  // Signing in is part of the checkout, so the callback never runs; the single connection shows
  // that the checkout was not repeated either.
  EXPECT_EQ(attempts, 0);
  EXPECT_EQ(relay.connections(), 1);
  // The next adapter has the same id; closing the pool keeps it from meeting the one set up with
  // the wrong password.
  close_pool(id);

  account.imap_host.reset();
  ImapAdapter no_host(account);
  Status empty = no_host.run_with_retry([&](imap::Session& s) { return s.noop(); });
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().rfind("IMAP connect: ", 0), 0u) << empty.error();
}

}  // namespace
}  // namespace zelvo::mail
