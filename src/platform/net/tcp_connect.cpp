/*
 * Resolves a host and tries its addresses in the order the resolver gives, until one accepts. Each
 * attempt uses a non-blocking socket, so the wait can end at the deadline or on an interrupt. The
 * descriptor returned is still non-blocking and belongs to the caller; failed attempts close
 * theirs.
 */
#include "platform/net/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/net/fd_wait.h"

namespace zelvo::platform::net {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Connects one socket to one address; answers the descriptor or the errno of the failure.
NetResult<int> connect_one(const addrinfo& a, TimePoint deadline, const Interrupter* interrupter) {
  int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    return net_error(NetErrorKind::Connect, std::strerror(errno));
  }
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) {
    return fd;
  }
  if (errno != EINPROGRESS) {
    // Saved before close(), which may overwrite errno.
    int e = errno;
    ::close(fd);
    return net_error(NetErrorKind::Connect, std::strerror(e));
  }
  auto waited = wait_fd(fd, WaitFor::Write, deadline, interrupter);
  if (!waited.ok() || *waited != WaitOutcome::Ready) {
    ::close(fd);
    if (!waited.ok()) {
      return std::move(waited).take_error();
    }
    if (*waited == WaitOutcome::Interrupted) {
      return net_error(NetErrorKind::Interrupted, "interrupted");
    }
    return net_error(NetErrorKind::Timeout, "connection timed out");
  }
  // Writable only means the attempt has finished; SO_ERROR tells whether it succeeded.
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
    so_error = errno;
  }
  if (so_error != 0) {
    ::close(fd);
    return net_error(NetErrorKind::Connect, std::strerror(so_error));
  }
  return fd;
}

}  // namespace

NetResult<int> tcp_connect(const std::string& host, uint16_t port, TimePoint deadline,
                           const Interrupter* interrupter) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return net_error(NetErrorKind::Connect, "failed to look up address information: " + why);
  }
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  // Stands if the loop has no address to try; otherwise the last attempt's error replaces it.
  NetResult<int> last = net_error(NetErrorKind::Connect, "no address found");
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    // The attempts share one deadline, so a slow address leaves less time for the next.
    last = connect_one(*a, deadline, interrupter);
    if (last.ok()) {
      // TCP_NODELAY sends short writes at once instead of holding them back to be merged.
      int one = 1;
      ::setsockopt(*last, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(*last, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      return last;
    }
    if (last.error().kind != NetErrorKind::Connect) {
      return last;
    }
  }
  return last;
}

}  // namespace zelvo::platform::net
