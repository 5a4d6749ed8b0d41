/*
 * Tests a counting semaphore whose permits give their unit back when released or destroyed.
 * Single-threaded tests follow the available count through release, move and timeout; threaded
 * ones check that waiters are served in arrival order and that holders never exceed the permits.
 * Where order matters, a test watches the waiting count before it takes the next step.
 */
#include "platform/runtime/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "wait_until.h"

namespace zelvo::platform::runtime {
namespace {

using namespace std::chrono_literals;
using test::eventually;

TEST(Semaphore, PermitsAreCountedAndGivenBack) {
  Semaphore sem(3);
  {
    auto a = sem.acquire();
    auto b = sem.try_acquire();
    auto c = sem.acquire_until(Deadline::after(1s));
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(sem.available(), 0u);
    EXPECT_FALSE(sem.try_acquire().has_value());
    b->release();
    EXPECT_EQ(sem.available(), 1u);
    b->release();  // a second release gives nothing back
    EXPECT_EQ(sem.available(), 1u);
    auto moved = std::move(a);
    // A move hands the unit on without returning it: moved and c hold two of the three, leaving 1.
    EXPECT_EQ(sem.available(), 1u);
  }
  EXPECT_EQ(sem.available(), 3u);
}

TEST(Semaphore, TimedAcquireGivesUpAtTheDeadlineAndLeavesTheQueue) {
  Semaphore sem(1);
  auto held = sem.acquire();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sem.acquire_until(Deadline::after(30ms)).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // A waiter that timed out must leave the queue, or a later release could go to nobody.
  EXPECT_EQ(sem.waiting(), 0u);
  EXPECT_FALSE(sem.acquire_until(Deadline::after(0ms)).has_value());

  // The unit goes back to the count, not to the waiter that gave up.
  { auto released = std::move(held); }
  EXPECT_EQ(sem.available(), 1u);
}

TEST(Semaphore, WaitersAreServedInArrivalOrder) {
  Semaphore sem(1);
  auto held = std::make_optional(sem.acquire());
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto permit = sem.acquire_until(Deadline::after(10s));
      ASSERT_TRUE(permit.has_value());
      // The permit is still held during the push, so the next waiter cannot record itself first
      // and order matches the order of service.
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
    // Starting the next thread only once this one is queued fixes the arrival order as 0, 1, 2, 3.
    ASSERT_TRUE(eventually([&] { return sem.waiting() == static_cast<std::size_t>(i + 1); }));
  }
  // A newcomer cannot jump the queue with try_acquire.
  EXPECT_FALSE(sem.try_acquire().has_value());
  held.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(sem.available(), 1u);
}

TEST(Semaphore, PermitOutlivesTheSemaphoreObject) {
  std::optional<Semaphore::Permit> permit;
  {
    Semaphore sem(1);
    permit = sem.acquire();
  }
  permit.reset();  // must not touch freed memory (checked under AddressSanitizer)
}

TEST(Semaphore, NeverMoreHoldersThanPermits) {
  Semaphore sem(3);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto permit = sem.acquire_until(Deadline::after(10s));
        ASSERT_TRUE(permit.has_value());
        const int now = ++inside;
        int seen = most;
        // Raises most to now unless it is already as high. A failed exchange reloads seen, so
        // another thread's larger value ends the loop.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most, 3);
  EXPECT_EQ(sem.available(), 3u);
}

}  // namespace
}  // namespace zelvo::platform::runtime
