/*
 * Checks the edges of turning a deadline into a poll timeout and a remaining time, and of picking
 * the sooner of two deadlines. Real time passes between calls, so most running deadlines are
 * checked against bounds. The last test sets a clock moved by hand against the system's steady
 * clock.
 */
#include "platform/runtime/deadline.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/runtime/clock.h"

namespace zelvo::platform::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, PollTimeoutCoversEveryCase) {
  EXPECT_EQ(Deadline::never().poll_timeout_ms(), -1);
  EXPECT_TRUE(Deadline::never().is_never());
  EXPECT_FALSE(Deadline::never().expired());

  EXPECT_EQ(Deadline::after(0s).poll_timeout_ms(), 0);
  // A deadline already past must give 0, since -1 is the value for waiting without end.
  EXPECT_EQ(Deadline::after(-5s).poll_timeout_ms(), 0);
  EXPECT_TRUE(Deadline::after(0s).expired());

  // Rounded up, so a poll never wakes before the deadline.
  const int half_ms = Deadline::after(500us).poll_timeout_ms();
  // 500us rounds up to 1; 0 is accepted in case the thread stalls past the deadline before the
  // call.
  EXPECT_TRUE(half_ms == 1 || half_ms == 0);
  const int thirty_s = Deadline::after(30s).poll_timeout_ms();
  EXPECT_GT(thirty_s, 29'000);
  EXPECT_LE(thirty_s, 30'000);

  // A year is 31,536,000,000 ms, more than an int holds, so the timeout is capped.
  EXPECT_EQ(Deadline::after(std::chrono::hours(24 * 365)).poll_timeout_ms(), INT_MAX);
  EXPECT_TRUE(Deadline::after(Deadline::clock::duration::max()).is_never());
}

TEST(Deadline, RemainingShrinksToZeroAndEarlierOfPicksTheSooner) {
  const auto soon = Deadline::after(20ms);
  const auto later = Deadline::after(60s);
  EXPECT_GT(soon.remaining(), 0ms);
  EXPECT_LE(soon.remaining(), 20ms);
  EXPECT_EQ(soon.earlier_of(later).when(), soon.when());
  EXPECT_EQ(later.earlier_of(soon).when(), soon.when());
  EXPECT_EQ(Deadline::never().earlier_of(later).when(), later.when());
  EXPECT_EQ(Deadline::never().remaining(), Deadline::clock::duration::max());

  std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(soon.expired());
  // Past the deadline the remaining time stops at zero and does not go negative.
  EXPECT_EQ(soon.remaining(), Deadline::clock::duration::zero());
}

TEST(Clock, ManualClockMovesOnlyWhenAdvanced) {
  ManualClock clock;
  const auto start = clock.now();
  std::this_thread::sleep_for(2ms);
  EXPECT_EQ(clock.now(), start);
  clock.advance(90s);
  EXPECT_EQ(clock.now() - start, 90s);

  const Clock& real = system_steady_clock();
  const auto a = real.now();
  std::this_thread::sleep_for(2ms);
  EXPECT_GT(real.now(), a);
}

}  // namespace
}  // namespace zelvo::platform::runtime
