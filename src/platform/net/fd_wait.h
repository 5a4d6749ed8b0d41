// Waiting for a socket to become readable or writable, bounded by a deadline and cut short by an
// interrupter.
#pragma once

#include "platform/net/interrupter.h"
#include "platform/net/net_error.h"

namespace zelvo::platform::net {

enum class WaitFor { Read, Write };
enum class WaitOutcome { Ready, TimedOut, Interrupted };

// Waits until fd is ready for `what`, the deadline passes or `interrupter` (may be null) is set.
// An error or hang-up on fd counts as ready: the next read or write reports it.
NetResult<WaitOutcome> wait_fd(int fd, WaitFor what, TimePoint deadline,
                               const Interrupter* interrupter);

}  // namespace zelvo::platform::net
