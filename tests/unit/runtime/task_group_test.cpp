// The task group: a stop reaches every task, the join waits for the last one, and a task may
// outlive its group.
#include "platform/runtime/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zelvo::platform::runtime {
namespace {

// Blocks a task until its stop is asked, as a task waiting on a server would.
void hold_until_stopped(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  cv.wait(lock, stop, [] { return false; });
}

TEST(TaskGroup, StopAndJoinWaitsForEveryTaskIncludingOneThatThrows) {
  TaskGroup group;
  std::latch started(3);
  std::atomic<int> ended{0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(group.spawn([&](std::stop_token stop) {
      started.count_down();
      hold_until_stopped(stop);
      ++ended;
    }));
  }
  ASSERT_TRUE(group.spawn([&](std::stop_token stop) {
    started.count_down();
    hold_until_stopped(stop);
    throw std::runtime_error("thrown while stopping");
  }));
  started.wait();
  EXPECT_EQ(group.running(), 3u);
  group.stop_and_join();
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(group.running(), 0u);
  EXPECT_FALSE(group.spawn([](std::stop_token) { ADD_FAILURE() << "ran after the stop"; }));
  group.stop_and_join();
}

TEST(TaskGroup, ATaskOutlivesItsDroppedGroupAndSeesTheStop) {
  auto group = std::make_unique<TaskGroup>();
  std::latch started(1);
  std::latch ended(1);
  bool saw_stop = false;
  ASSERT_TRUE(group->spawn([&](std::stop_token stop) {
    started.count_down();
    hold_until_stopped(stop);
    saw_stop = stop.stop_requested();
    ended.count_down();
  }));
  started.wait();
  group.reset();
  ended.wait();
  EXPECT_TRUE(saw_stop);
}

}  // namespace
}  // namespace zelvo::platform::runtime
