/*
 * Provides the process-wide clock that reads std::chrono::steady_clock, built on first use and
 * then shared by callers.
 */
#include "platform/runtime/clock.h"

namespace zelvo::platform::runtime {

namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& system_steady_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace zelvo::platform::runtime
