/*
 * Opens a TLS connection over a non-blocking TCP socket and moves bytes through it with OpenSSL.
 * Connecting builds a context, a TCP descriptor and an SSL object in that order, then repeats the
 * handshake step until it finishes. When the handshake, a read or a write needs the socket to
 * become readable or writable, wait() blocks for that and the same call is tried again. Once a
 * socket object exists, a passed deadline, an interrupt or a fatal OpenSSL error leads to close(),
 * and a null ssl_ marks the socket as closed.
 */
#include "platform/net/tls_socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/net/fd_wait.h"
#include "platform/net/tcp_connect.h"

namespace zelvo::platform::net {

namespace {

// OpenSSL writes to the socket with write(2), which raises SIGPIPE when the peer has gone. This
// program handles a broken connection as an error value, so the signal is ignored once, unless
// the process already installed a handler of its own.
void ignore_sigpipe_once() {
  static std::once_flag once;
  // A signal's disposition belongs to the whole process; call_once also makes concurrent first
  // connections wait until it is settled.
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      std::signal(SIGPIPE, SIG_IGN);
    }
  });
}

// Deleters that let unique_ptr free the OpenSSL objects when a set-up step returns early.
struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

bool is_ip_literal(const std::string& host) {
  // Room for either family: inet_pton writes 4 or 16 bytes, and only its verdict is used.
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The most telling description of the OpenSSL error queue, then clears it.
std::string openssl_error_text(const char* fallback) {
  unsigned long e = ERR_peek_last_error();
  std::string text;
  if (e != 0) {
    // Answers null for a code without a registered text; the generic form with the code in it is
    // used then.
    const char* reason = ERR_reason_error_string(e);
    if (reason != nullptr) {
      text = reason;
    } else {
      char buf[256];
      ERR_error_string_n(e, buf, sizeof buf);
      text = buf;
    }
  } else {
    text = fallback;
  }
  // Entries left on this thread's queue would mislead the next SSL_get_error call.
  ERR_clear_error();
  return text;
}

std::string handshake_error_text(SSL* ssl, int ret) {
  // Checked first because it names the exact certificate problem, while the error queue only says
  // that verification failed. It stays X509_V_OK when the handshake broke before a certificate was
  // judged.
  long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    ERR_clear_error();
    return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  }
  int e = SSL_get_error(ssl, ret);
  if (e == SSL_ERROR_SYSCALL) {
    // Saved before further library calls can change it. With an empty error queue, errno 0 means
    // that the peer closed the connection without a system error.
    int saved = errno;
    if (ERR_peek_last_error() == 0) {
      return saved != 0 ? std::string(std::strerror(saved))
                        : "connection closed by the server during the handshake";
    }
  }
  return openssl_error_text("handshake failed");
}

NetResult<std::unique_ptr<SSL_CTX, SslCtxFree>> make_context() {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) {
    return net_error(NetErrorKind::Tls, openssl_error_text("cannot create a TLS context"));
  }
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    return net_error(NetErrorKind::Tls, openssl_error_text("cannot require TLS 1.2"));
  }
  // Reads SSL_CERT_FILE and SSL_CERT_DIR, else the distribution's bundle and directory. Built per
  // connection so that a changed environment takes effect.
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) {
    return net_error(NetErrorKind::Tls, openssl_error_text("cannot load the trust store"));
  }
  // With no callback, OpenSSL's own verdict stands and a bad chain aborts the handshake.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // Partial writes let SSL_write_ex return after one record, so write_all() can check the deadline
  // between records. The second mode lifts the rule that a retried write must pass the same buffer
  // address.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

NetResult<std::unique_ptr<SSL, SslFree>> make_ssl(SSL_CTX* ctx, int fd, const std::string& host) {
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
    return net_error(NetErrorKind::Tls, openssl_error_text("cannot create a TLS connection"));
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  bool ok;
  // An address is compared with the certificate's IP entries, a name with its DNS names, so each
  // needs its own call.
  if (is_ip_literal(host)) {
    ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  } else {
    ok = SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1 &&
         SSL_set1_host(ssl.get(), host.c_str()) == 1;
  }
  if (!ok) {
    return net_error(NetErrorKind::Tls, openssl_error_text("cannot set the expected host name"));
  }
  return ssl;
}

}  // namespace

NetResult<std::unique_ptr<TlsSocket>> TlsSocket::connect(const TlsConnectOptions& options) {
  ignore_sigpipe_once();
  const Interrupter* interrupter = options.interrupter.get();
  // Built before the TCP connect, so a set-up failure costs no network traffic. SSL_new takes its
  // own reference, which lets this one go when connect() returns.
  auto ctx = make_context();
  if (!ctx.ok()) {
    return std::move(ctx).take_error();
  }
  auto fd = tcp_connect(options.host, options.port, options.deadline, interrupter);
  if (!fd.ok()) {
    return std::move(fd).take_error();
  }
  auto ssl = make_ssl(ctx->get(), *fd, options.host);
  // SSL_set_fd does not make the SSL object close the descriptor, so it is closed by hand here.
  if (!ssl.ok()) {
    ::close(*fd);
    return std::move(ssl).take_error();
  }
  // The socket owns fd and the SSL object from here on, so every failure below closes both.
  std::unique_ptr<TlsSocket> socket(
      new TlsSocket(*fd, ssl->release(), options.deadline, options.interrupter));
  for (;;) {
    // SSL_get_error looks at the error queue as well as the return value, and errno 0 is later
    // read as "no system error", so both must be clean before the call.
    ERR_clear_error();
    errno = 0;
    int ret = SSL_connect(socket->ssl_);
    if (ret == 1) {
      return socket;
    }
    int e = SSL_get_error(socket->ssl_, ret);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      std::string text = handshake_error_text(socket->ssl_, ret);
      return net_error(NetErrorKind::Tls, text);
    }
    // A handshake step may need either direction, whichever side is due to send. The limit passed
    // is the deadline itself, so running out of time arrives as an error and not as false.
    auto waited = socket->wait(e == SSL_ERROR_WANT_WRITE, socket->deadline_);
    if (!waited.ok()) {
      return std::move(waited).take_error();
    }
  }
}

TlsSocket::TlsSocket(int fd, SSL* ssl, TimePoint deadline, std::shared_ptr<Interrupter> interrupter)
    : fd_(fd), ssl_(ssl), deadline_(deadline), interrupter_(std::move(interrupter)) {}

TlsSocket::~TlsSocket() {
  close();
}

// Clearing ssl_ makes a second call do nothing; otherwise it could close a descriptor number that
// the process has since reused.
void TlsSocket::close() {
  if (ssl_ != nullptr) {
    SSL_free(ssl_);
    ssl_ = nullptr;
    ::close(fd_);
    fd_ = -1;
  }
}

// A server that keeps sending never lets a read wait, so the deadline is checked before each read
// and write too, not only while waiting.
bool TlsSocket::deadline_passed() {
  // The exact instant of the deadline already counts as passed.
  if (Clock::now() < deadline_) {
    return false;
  }
  close();
  timed_out_ = true;
  return true;
}

NetResult<bool> TlsSocket::wait(bool for_write, TimePoint until) {
  // The limit is soft only when it is strictly earlier: with 30 s left, an `until` 5 s away
  // answers false and keeps the socket open, while one 30 s or 40 s away ends in a Timeout error
  // and closes it.
  bool soft = until < deadline_;
  auto outcome = wait_fd(fd_, for_write ? WaitFor::Write : WaitFor::Read, soft ? until : deadline_,
                         interrupter_.get());
  if (!outcome.ok()) {
    close();
    return std::move(outcome).take_error();
  }
  switch (*outcome) {
    case WaitOutcome::Ready:
      return true;
    case WaitOutcome::Interrupted:
      close();
      return net_error(NetErrorKind::Interrupted, "interrupted");
    case WaitOutcome::TimedOut:
      break;
  }
  if (soft) {
    return false;
  }
  close();
  timed_out_ = true;
  return net_error(NetErrorKind::Timeout, "timed out");
}

NetResult<size_t> TlsSocket::read_some(char* buf, size_t capacity) {
  // Passing deadline_ as the limit rules out the soft timeout, so a successful result holds a
  // count and can be dereferenced twice.
  auto got = read_impl(buf, capacity, deadline_);
  if (!got.ok()) {
    return std::move(got).take_error();
  }
  return **got;
}

NetResult<std::optional<size_t>> TlsSocket::read_some_until(char* buf, size_t capacity,
                                                            TimePoint until) {
  return read_impl(buf, capacity, until);
}

NetResult<std::optional<size_t>> TlsSocket::read_impl(char* buf, size_t capacity, TimePoint until) {
  if (ssl_ == nullptr) {
    return net_error(NetErrorKind::Closed, "the connection is closed");
  }
  for (;;) {
    if (deadline_passed()) {
      return net_error(NetErrorKind::Timeout, "timed out");
    }
    size_t n = 0;
    ERR_clear_error();
    errno = 0;
    int ret = SSL_read_ex(ssl_, buf, capacity, &n);
    if (ret == 1) {
      return std::optional<size_t>(n);
    }
    // A read can also ask for writability, because TLS may have to send protocol messages of its
    // own before data can flow.
    int e = SSL_get_error(ssl_, ret);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      auto waited = wait(e == SSL_ERROR_WANT_WRITE, until);
      if (!waited.ok()) {
        return std::move(waited).take_error();
      }
      if (!*waited) {
        return std::optional<size_t>();
      }
      continue;
    }
    int saved = errno;
    // Must run before openssl_error_text(), which empties the queue that this test looks at.
    bool eof = e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && saved == 0) ||
               ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
    std::string text = e == SSL_ERROR_SYSCALL && saved != 0 ? std::string(std::strerror(saved))
                                                            : openssl_error_text("read failed");
    close();
    if (eof) {
      return net_error(NetErrorKind::Closed, "connection closed by the server");
    }
    return net_error(NetErrorKind::Io, text);
  }
}

// Sends the whole view or fails; after an error, part of it may already have gone out. Empty data
// succeeds without touching the connection.
NetResult<void> TlsSocket::write_all(std::string_view data) {
  while (!data.empty()) {
    if (ssl_ == nullptr) {
      return net_error(NetErrorKind::Closed, "the connection is closed");
    }
    if (deadline_passed()) {
      return net_error(NetErrorKind::Timeout, "timed out");
    }
    size_t n = 0;
    ERR_clear_error();
    errno = 0;
    int ret = SSL_write_ex(ssl_, data.data(), data.size(), &n);
    if (ret == 1) {
      // With partial writes, 40000 bytes can go out as records of 16384, 16384 and 7232 bytes, one
      // per round.
      data.remove_prefix(n);
      continue;
    }
    int e = SSL_get_error(ssl_, ret);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      auto waited = wait(e == SSL_ERROR_WANT_WRITE, deadline_);
      if (!waited.ok()) {
        return std::move(waited).take_error();
      }
      // Nothing was consumed, so the next round repeats the write with the same data, as OpenSSL
      // requires.
      continue;
    }
    // Kept because close() below may change errno, which still decides between Closed and Io.
    int saved = errno;
    std::string text = e == SSL_ERROR_SYSCALL && saved != 0 ? std::string(std::strerror(saved))
                                                            : openssl_error_text("write failed");
    close();
    if (saved == EPIPE || saved == ECONNRESET) {
      return net_error(NetErrorKind::Closed, "connection closed by the server");
    }
    return net_error(NetErrorKind::Io, text);
  }
  return {};
}

}  // namespace zelvo::platform::net
