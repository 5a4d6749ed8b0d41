/*
 * Provides the socket side of the sign-in redirect: opening a local listener, accepting
 * connections, and reading and answering one request on each. All sockets are non-blocking, so
 * each operation is tried first and waits for readiness only when the system reports it would
 * block. Those waits are bounded by the caller's deadline.
 */
#include "oauth/loopback.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/fd_wait.h"

namespace zelvo::oauth {

namespace {

namespace net = platform::net;
using platform::runtime::Deadline;

constexpr size_t kRequestLimit = 8192;
constexpr int kBacklog = 128;
// After answering, how long the peer may take to read the answer and close its side.
constexpr auto kLingerLimit = std::chrono::seconds(2);

// A failed wait is reported as a timeout, so the callers' loops stop instead of spinning on a
// broken descriptor.
net::WaitOutcome wait_for(int fd, net::WaitFor what, const Deadline& deadline) {
  auto waited = net::wait_fd(fd, what, deadline.when(), nullptr);
  return waited.ok() ? *waited : net::WaitOutcome::TimedOut;
}

// Bare line feeds are accepted as well as CRLF.
bool header_complete(std::string_view request) {
  return request.find("\r\n\r\n") != std::string_view::npos ||
         request.find("\n\n") != std::string_view::npos;
}

}  // namespace

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

SocketFd::~SocketFd() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller takes over closing; the -1 left behind keeps the destructor from closing it too.
int SocketFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

Result<LoopbackListener> LoopbackListener::open() {
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return err(fmt::format("loopback bind: {}", os_error_text(errno)));
  int on = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return err(fmt::format("loopback bind: {}", os_error_text(errno)));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), kBacklog) != 0) {
    return err(fmt::format("loopback bind: {}", os_error_text(errno)));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return err(os_error_text(errno));
  }
  return LoopbackListener(std::move(fd), ntohs(bound.sin_port));
}

Result<std::optional<SocketFd>> LoopbackListener::accept_until(const Deadline& deadline) {
  while (true) {
    // Accepting before the deadline check means a connection already queued is still taken when
    // the window has just passed.
    int connection = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection >= 0) return std::optional<SocketFd>(SocketFd(connection));
    // Saved at once, since later calls may overwrite errno.
    int error_number = errno;
    // A connection that was reset before it was taken, or a signal: wait for the next one.
    if (error_number == EINTR || error_number == ECONNABORTED || error_number == EPROTO) continue;
    if (error_number != EAGAIN && error_number != EWOULDBLOCK) {
      return err(fmt::format("accept: {}", os_error_text(error_number)));
    }
    if (deadline.expired()) return std::optional<SocketFd>();
    auto waited = net::wait_fd(fd_.get(), net::WaitFor::Read, deadline.when(), nullptr);
    if (!waited.ok()) return err(fmt::format("accept: {}", waited.error().message));
    if (*waited == net::WaitOutcome::TimedOut) return std::optional<SocketFd>();
  }
}

std::string read_http_request(const SocketFd& connection, const Deadline& deadline) {
  std::string request;
  char buffer[kRequestLimit];
  while (request.size() < kRequestLimit && !header_complete(request)) {
    // Asking only for the remaining space keeps the total within the limit: with 8000 bytes held,
    // at most 192 more are read.
    ssize_t n = ::recv(connection.get(), buffer, kRequestLimit - request.size(), 0);
    if (n > 0) {
      request.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // The peer closed its side; a partial or empty request is still returned, and an empty one
    // parses to an empty path.
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (wait_for(connection.get(), net::WaitFor::Read, deadline) != net::WaitOutcome::Ready) break;
  }
  return request;
}

void answer_http_request(const SocketFd& connection, std::string_view answer,
                         const Deadline& deadline) {
  while (!answer.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. A send may take only part of the answer, so the sent prefix is
    // dropped and the rest retried.
    ssize_t n = ::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    if (n > 0) {
      answer.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_for(connection.get(), net::WaitFor::Write, deadline) == net::WaitOutcome::Ready) {
      continue;
    }
    break;
  }
  ::shutdown(connection.get(), SHUT_WR);
  // Dropping a socket with unread bytes resets the connection, and a browser may then show an
  // error instead of the answer: wait for the peer to close first, discarding what it sends.
  Deadline linger = deadline.earlier_of(Deadline::after(kLingerLimit));
  char sink[1024];
  // The wait ends at the caller's deadline if that comes before the two seconds: with one second
  // left, it lasts at most one.
  while (wait_for(connection.get(), net::WaitFor::Read, linger) == net::WaitOutcome::Ready) {
    ssize_t n = ::recv(connection.get(), sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
}

}  // namespace zelvo::oauth
