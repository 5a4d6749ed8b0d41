// The one-shot loopback listener of a sign-in flow (127.0.0.1, a port the system chooses) and
// the plain HTTP/1.1 exchanges it has with the browser: reading a request, writing an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "platform/runtime/deadline.h"

namespace zelvo::oauth {

// The system's description of an errno value: "{message} (os error {number})".
std::string os_error_text(int error_number);

// Owns one socket descriptor; closes it when destroyed.
class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(other.release()) {}
  SocketFd& operator=(SocketFd&& other) noexcept;
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd();

  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 with a port of the system's choosing (address reuse on, backlog 128).
  // Errors: "loopback bind: {}" with the system's text; the system's text alone when the bound
  // port cannot be read back.
  static Result<LoopbackListener> open();

  uint16_t port() const { return port_; }

  // The next connection, or none once the deadline has passed. Error: "accept: {}".
  Result<std::optional<SocketFd>> accept_until(const platform::runtime::Deadline& deadline);

 private:
  LoopbackListener(SocketFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}
  SocketFd fd_;
  uint16_t port_ = 0;
};

// Reads one request: up to the blank line that ends its header, at most 8192 bytes, until the
// peer closes, a read fails or the deadline passes. Answers whatever arrived.
std::string read_http_request(const SocketFd& connection,
                              const platform::runtime::Deadline& deadline);

// Writes the whole answer (until the deadline), closes the sending side and lets the peer read
// it before the connection is dropped. Errors are of no consequence to the flow and are ignored.
void answer_http_request(const SocketFd& connection, std::string_view answer,
                         const platform::runtime::Deadline& deadline);

}  // namespace zelvo::oauth
