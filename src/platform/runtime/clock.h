// Where code that measures ages (how long a session sat idle, when a keep-alive is due) reads the
// time, so that tests can move time forward instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>

namespace zelvo::platform::runtime {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
};

// The real monotonic clock, shared by the whole process.
const Clock& system_steady_clock();

// A clock that stands still until advance() moves it; safe to read and move from any thread.
class ManualClock final : public Clock {
 public:
  ManualClock() = default;
  explicit ManualClock(time_point start) : now_(start.time_since_epoch().count()) {}

  time_point now() const override { return time_point(duration(now_.load())); }
  void advance(duration by) { now_.fetch_add(by.count()); }

 private:
  std::atomic<duration::rep> now_{0};
};

}  // namespace zelvo::platform::runtime
