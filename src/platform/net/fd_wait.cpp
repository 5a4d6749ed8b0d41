/*
 * Turns an absolute deadline into poll() calls, repeated until the socket is ready, the
 * interrupter is set or the deadline has passed. The interrupter's descriptor is polled beside the
 * socket, so setting it wakes the wait.
 */
#include "platform/net/fd_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace zelvo::platform::net {

namespace {

// Milliseconds until the deadline, rounded up so that a wait never ends before it.
int poll_timeout(TimePoint deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) {
    return 0;
  }
  // With 0.4 ms left this gives 1; rounding down to 0 would make the loop spin until the deadline.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

}  // namespace

NetResult<WaitOutcome> wait_fd(int fd, WaitFor what, TimePoint deadline,
                               const Interrupter* interrupter) {
  pollfd fds[2];
  fds[0] = pollfd{fd, static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0};
  nfds_t count = 1;
  if (interrupter != nullptr) {
    fds[1] = pollfd{interrupter->fd(), POLLIN, 0};
    count = 2;
  }
  for (;;) {
    fds[0].revents = 0;
    if (count == 2) {
      fds[1].revents = 0;
    }
    // The timeout is recomputed on each pass, so signals do not prolong the wait.
    int n = ::poll(fds, count, poll_timeout(deadline));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return net_error(NetErrorKind::Io, std::string("poll: ") + std::strerror(errno));
    }
    // Tested first, so an interrupt wins over a socket that is ready at the same moment.
    if (count == 2 && fds[1].revents != 0) {
      return WaitOutcome::Interrupted;
    }
    if (fds[0].revents != 0) {
      return WaitOutcome::Ready;
    }
    if (Clock::now() >= deadline) {
      return WaitOutcome::TimedOut;
    }
  }
}

}  // namespace zelvo::platform::net
