/*
 * Uses an eventfd as a one-way flag: setting it adds to the counter, and checking it polls without
 * reading, so it stays set.
 */
#include "platform/net/interrupter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zelvo::platform::net {

NetResult<std::shared_ptr<Interrupter>> Interrupter::create() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    return net_error(NetErrorKind::Io, std::string("eventfd: ") + std::strerror(errno));
  }
  return std::shared_ptr<Interrupter>(new Interrupter(fd));
}

Interrupter::~Interrupter() {
  ::close(fd_);
}

void Interrupter::interrupt() {
  // The counter is never read back, so the descriptor stays readable from now on.
  uint64_t one = 1;
  // Only EINTR is retried. A full counter fails with EAGAIN, harmlessly, as the descriptor is then
  // already readable.
  ssize_t n;
  do {
    n = ::write(fd_, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

bool Interrupter::interrupted() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace zelvo::platform::net
