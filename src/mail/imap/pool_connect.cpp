/*
 * Opens an IMAP session and logs in, folding the failures of both steps into one error type. The
 * deadline and the interrupter go into the connect options, and LOGIN then runs on the session
 * opened with them. The error's kind tells a timeout or an interruption from other failures, while
 * its text names the step that failed.
 */
#include "mail/imap/pool_connect.h"

#include "platform/imap/session_open.h"

namespace zelvo::mail {

namespace net = platform::net;
namespace imap = platform::imap;

namespace {

Unexpected<ConnectLoginError> failure(ConnectLoginError::Kind kind, std::string text) {
  return Unexpected<ConnectLoginError>{ConnectLoginError{kind, std::move(text)}};
}

}  // namespace

Expected<std::unique_ptr<imap::Session>, ConnectLoginError> imap_connect_login(
    const ImapConnParams& params, net::TimePoint deadline,
    std::shared_ptr<net::Interrupter> interrupter) {
  net::TlsConnectOptions options;
  options.host = params.host;
  options.port = params.port;
  options.deadline = deadline;
  options.interrupter = std::move(interrupter);
  auto session = imap::open_session(options);
  if (!session.ok()) {
    const net::NetError& e = session.error();
    // Only kind Tls is labelled as TLS: a Timeout or Interrupted error reads "IMAP connect: "
    // whatever step it struck.
    std::string stage = e.kind == net::NetErrorKind::Tls ? "IMAP TLS: " : "IMAP connect: ";
    switch (e.kind) {
      case net::NetErrorKind::Timeout:
        return failure(ConnectLoginError::Kind::TimedOut, stage + e.message);
      case net::NetErrorKind::Interrupted:
        return failure(ConnectLoginError::Kind::Interrupted, stage + e.message);
      default:
        return failure(ConnectLoginError::Kind::Failed, stage + e.message);
    }
  }
  auto login = (*session)->login(params.username, params.password);
  if (!login.ok()) {
    const imap::Error& e = login.error();
    auto kind = e.kind == imap::ErrorKind::Timeout       ? ConnectLoginError::Kind::TimedOut
                : e.kind == imap::ErrorKind::Interrupted ? ConnectLoginError::Kind::Interrupted
                                                         : ConnectLoginError::Kind::Failed;
    return failure(kind, "IMAP login: " + e.text());
  }
  (*session)->set_deadline(net::TimePoint::max());
  // The deadline was lifted first, since it bounds the set-up alone and would otherwise cut off
  // later commands.
  return std::move(*session);
}

}  // namespace zelvo::mail
