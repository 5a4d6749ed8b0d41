// A TLS client connection on OpenSSL whose every wait is bounded by a deadline.
//
// Verification is always on: TLS 1.2 or newer, the server's chain checked against the system
// trust store (OpenSSL's default paths, SSL_CERT_FILE and SSL_CERT_DIR), and its name checked
// against the host connected to (server name indication is sent for host names, not addresses).
// A read or write whose deadline passes closes the socket, as does an interrupt; a closed socket
// answers every later call with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/interrupter.h"
#include "platform/net/net_error.h"
#include "platform/net/stream.h"

typedef struct ssl_st SSL;

namespace zelvo::platform::net {

struct TlsConnectOptions {
  std::string host;
  uint16_t port = 0;
  // Bounds the TCP connect and the TLS handshake together; also the socket's first deadline.
  TimePoint deadline;
  // Set by another thread to stop every wait of this socket; may be null.
  std::shared_ptr<Interrupter> interrupter;
};

class TlsSocket final : public Stream {
 public:
  // Errors: Connect (resolving or connecting), Tls (set-up, handshake, verification),
  // Timeout, Interrupted.
  static NetResult<std::unique_ptr<TlsSocket>> connect(const TlsConnectOptions& options);

  ~TlsSocket() override;
  TlsSocket(const TlsSocket&) = delete;
  TlsSocket& operator=(const TlsSocket&) = delete;

  // The deadline of every later read and write, until changed.
  void set_deadline(TimePoint deadline) override { deadline_ = deadline; }
  TimePoint deadline() const override { return deadline_; }

  // Reads at least one byte into buf. Errors: Closed (the peer ended the connection), Io, Timeout,
  // Interrupted.
  NetResult<size_t> read_some(char* buf, size_t capacity) override;
  // Like read_some, but when `until` (earlier than the deadline) passes first, answers nullopt and
  // leaves the socket open.
  NetResult<std::optional<size_t>> read_some_until(char* buf, size_t capacity,
                                                   TimePoint until) override;
  NetResult<void> write_all(std::string_view data) override;

  // Drops the connection (no TLS close notification is sent). Idempotent.
  void close() override;
  bool is_open() const override { return ssl_ != nullptr; }
  // True once a deadline passing closed this socket.
  bool timed_out() const override { return timed_out_; }

 private:
  TlsSocket(int fd, SSL* ssl, TimePoint deadline, std::shared_ptr<Interrupter> interrupter);
  NetResult<std::optional<size_t>> read_impl(char* buf, size_t capacity, TimePoint until);
  // Waits for fd after OpenSSL asked for it; answers false when the soft limit passed first.
  NetResult<bool> wait(bool for_write, TimePoint until);
  // Closes the connection as timed out once the deadline has passed.
  bool deadline_passed();

  int fd_;
  SSL* ssl_;
  TimePoint deadline_;
  std::shared_ptr<Interrupter> interrupter_;
  bool timed_out_ = false;
};

}  // namespace zelvo::platform::net
