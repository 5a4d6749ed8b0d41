/*
 * Connects over TLS and reads the server's greeting before handing the session out, so callers get
 * only a session whose greeting was accepted. A failed greeting's IMAP error is translated to a
 * network kind: time-outs and interrupts keep theirs, the rest become Connect with a text.
 */
#include "platform/imap/session_open.h"

namespace zelvo::platform::imap {

net::NetResult<std::unique_ptr<Session>> open_session(const net::TlsConnectOptions& options) {
  auto socket = net::TlsSocket::connect(options);
  if (!socket.ok()) {
    return std::move(socket).take_error();
  }
  // The session owns the socket from here, so each error return below destroys both.
  auto session = std::make_unique<Session>(std::move(*socket));
  auto greeting = session->read_greeting();
  if (!greeting.ok()) {
    const Error& e = greeting.error();
    switch (e.kind) {
      case ErrorKind::Timeout:
        return net::net_error(net::NetErrorKind::Timeout, e.detail);
      case ErrorKind::Interrupted:
        return net::net_error(net::NetErrorKind::Interrupted, e.detail);
      case ErrorKind::No:
        return net::net_error(net::NetErrorKind::Connect,
                              "the server refused the connection: " + e.detail);
      case ErrorKind::ConnectionLost:
        return net::net_error(net::NetErrorKind::Connect,
                              "the server closed the connection before its greeting");
      default:
        return net::net_error(net::NetErrorKind::Connect, "greeting: " + e.text());
    }
  }
  return session;
}

}  // namespace zelvo::platform::imap
