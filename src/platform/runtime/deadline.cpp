/*
 * Turns timeouts into fixed steady-clock points and back into time left, with time_point::max()
 * meaning never.
 */
#include "platform/runtime/deadline.h"

#include <climits>

namespace zelvo::platform::runtime {

Deadline Deadline::after(clock::duration timeout) {
  const auto now = clock::now();
  if (timeout <= clock::duration::zero()) return Deadline(now);
  // Compared by subtraction because now + timeout could overflow.
  if (timeout >= clock::time_point::max() - now) return never();
  return Deadline(now + timeout);
}

bool Deadline::expired() const {
  return !is_never() && clock::now() >= when_;
}

Deadline::clock::duration Deadline::remaining() const {
  if (is_never()) return clock::duration::max();
  const auto now = clock::now();
  return now >= when_ ? clock::duration::zero() : when_ - now;
}

int Deadline::poll_timeout_ms() const {
  if (is_never()) return -1;
  const auto left = remaining();
  if (left <= clock::duration::zero()) return 0;
  // With 0.2 ms left this gives 1; rounding down to 0 would make a poll() loop spin.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace zelvo::platform::runtime
