// A point in steady time by which an operation must be done. Socket code waits with poll() for at
// most poll_timeout_ms(), and condition variables wait until when().
#pragma once

#include <chrono>

namespace zelvo::platform::runtime {

class Deadline {
 public:
  using clock = std::chrono::steady_clock;

  // Now plus `timeout`; a timeout too long to represent means no deadline at all.
  static Deadline after(clock::duration timeout);
  static Deadline at(clock::time_point when) { return Deadline(when); }
  static Deadline never() { return Deadline(clock::time_point::max()); }

  bool is_never() const { return when_ == clock::time_point::max(); }
  bool expired() const;
  clock::time_point when() const { return when_; }

  // Time left, zero once expired (clock::duration::max() for never).
  clock::duration remaining() const;
  // The timeout argument for poll(): -1 for never, 0 once expired, otherwise the remaining time
  // in milliseconds rounded up (so a wait never ends just before the deadline), at most INT_MAX.
  int poll_timeout_ms() const;

  // The sooner of the two deadlines.
  Deadline earlier_of(const Deadline& other) const { return when_ <= other.when_ ? *this : other; }

 private:
  explicit Deadline(clock::time_point when) : when_(when) {}
  clock::time_point when_;
};

}  // namespace zelvo::platform::runtime
