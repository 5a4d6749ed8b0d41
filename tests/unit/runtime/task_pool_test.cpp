/*
 * Tests a pool that starts workers on demand up to a cap, keeps idle ones for reuse and retires
 * them after a timeout. Tasks go in through spawn, which hands nothing back, or submit, which
 * returns a future for the result or exception. Tests wait on atomics or futures before checking
 * the thread counts, and the last two cover destruction with work still queued and blocking calls
 * made from inside and outside a worker.
 */
#include "platform/runtime/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>

#include "wait_until.h"

namespace zelvo::platform::runtime {
namespace {

using namespace std::chrono_literals;
using test::eventually;

TEST(TaskPool, ManyBlockingTasksRunAtTheSameTime) {
  TaskPool pool;
  constexpr int kTasks = 100;
  // Every task blocks until all of them have started: this only finishes if the pool runs all
  // hundred at once instead of letting blocked tasks starve the rest.
  std::latch all_started(kTasks);
  std::atomic<int> finished{0};
  std::atomic<bool> gave_up{false};
  for (int i = 0; i < kTasks; ++i) {
    pool.spawn([&] {
      all_started.count_down();
      const auto end = std::chrono::steady_clock::now() + 10s;
      // Polling with a time limit, instead of a plain wait on the latch, lets tasks finish and set
      // gave_up if the pool never runs all of them together.
      while (!all_started.try_wait()) {
        if (std::chrono::steady_clock::now() > end) {
          gave_up = true;
          break;
        }
        std::this_thread::sleep_for(1ms);
      }
      ++finished;
    });
  }
  // The 20 s limit outlasts the tasks' own 10 s, so tasks that give up can still be counted as
  // finished.
  ASSERT_TRUE(eventually([&] { return finished == kTasks; }, 20s));
  EXPECT_FALSE(gave_up);
  EXPECT_GE(pool.thread_count(), static_cast<std::size_t>(kTasks));
}

TEST(TaskPool, ReusesIdleWorkersAndRetiresThemAfterTheIdleTime) {
  TaskPool pool({.max_threads = 16, .idle_timeout = 100ms});
  for (int round = 0; round < 5; ++round) {
    std::atomic<bool> done{false};
    pool.spawn([&] { done = true; });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // done is set inside the task, before its worker turns idle. Without this wait the next spawn
    // could find no idle worker and start a second one.
    ASSERT_TRUE(eventually([&] { return pool.idle_count() == 1; }));
  }
  // One task at a time never needs more than one worker.
  EXPECT_EQ(pool.thread_count(), 1u);
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }, 5s));

  std::atomic<bool> again{false};
  pool.spawn([&] { again = true; });
  // With the count back at zero, this task needs a newly started worker.
  EXPECT_TRUE(eventually([&] { return again.load(); }));
}

TEST(TaskPool, QueuesBeyondTheCapAndRunsEverything) {
  TaskPool pool({.max_threads = 2, .idle_timeout = 1s});
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) {
    pool.spawn([&] {
      const int now = ++running;
      int seen = most_running;
      // Keeps the highest count seen: a failed exchange reloads seen, and the loop ends once it is
      // at least now.
      while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(2ms);
      --running;
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return done == 20; }));
  EXPECT_LE(most_running, 2);
  EXPECT_LE(pool.thread_count(), 2u);
}

TEST(TaskPool, SubmitCarriesResultsAndExceptions) {
  TaskPool pool;
  auto answer = pool.submit([] { return std::string("forty-two"); });
  EXPECT_EQ(answer.get(), "forty-two");
  auto failure = pool.submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failure.get(), std::runtime_error);

  // A task that throws through spawn() does not take its worker down.
  pool.spawn([] { throw std::runtime_error("reported"); });
  EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
}

TEST(TaskPool, DestructionRunsEveryQueuedTask) {
  std::atomic<int> done{0};
  {
    TaskPool pool({.max_threads = 1, .idle_timeout = 1s});
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  }
  // With one worker most tasks are still queued when the block ends, so reaching 50 depends on the
  // destructor finishing them. done is declared outside the block because the tasks write to it
  // until then.
  EXPECT_EQ(done, 50);
}

TEST(TaskPool, RunBlockingRunsInPlaceOnAWorkerAndOnThePoolElsewhere) {
  auto& pool = TaskPool::global();
  EXPECT_FALSE(pool.is_worker_thread());
  const auto caller = std::this_thread::get_id();
  const auto ran_on = run_blocking([] { return std::this_thread::get_id(); });
  EXPECT_NE(ran_on, caller);

  auto nested = pool.submit([] {
    const auto task_thread = std::this_thread::get_id();
    // Both ids are read within one task, so equality shows that the nested call ran in place and
    // took no second worker.
    return run_blocking([] { return std::this_thread::get_id(); }) == task_thread;
  });
  EXPECT_TRUE(nested.get());
}

}  // namespace
}  // namespace zelvo::platform::runtime
