// A new logged-in IMAP session: TCP to host and port, implicit TLS (verified), then LOGIN.
#pragma once

#include <memory>
#include <string>

#include "mail/imap/conn_params.h"
#include "platform/imap/session.h"
#include "platform/net/interrupter.h"
#include "platform/net/net_error.h"

namespace zelvo::mail {

struct ConnectLoginError {
  enum class Kind { Failed, TimedOut, Interrupted };
  Kind kind;
  // "IMAP connect: {}", "IMAP TLS: {}" or "IMAP login: {}" with the failure's description.
  std::string text;
};

// The logged-in session (no mailbox selected), with no deadline set. `deadline` bounds the TCP
// connect, the TLS handshake and the LOGIN together; `interrupter` (may be null) stops them and
// stays attached to the session.
Expected<std::unique_ptr<platform::imap::Session>, ConnectLoginError> imap_connect_login(
    const ImapConnParams& params,
    platform::net::TimePoint deadline = platform::net::TimePoint::max(),
    std::shared_ptr<platform::net::Interrupter> interrupter = nullptr);

}  // namespace zelvo::mail
