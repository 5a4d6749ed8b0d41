// Opening a session: TCP, implicit TLS and the server's greeting, within one deadline.
#pragma once

#include <memory>

#include "platform/imap/session.h"
#include "platform/net/tls_socket.h"

namespace zelvo::platform::imap {

// Errors: those of TlsSocket::connect; a greeting that is missing, refused (BYE) or unreadable
// gives a Connect error describing it.
net::NetResult<std::unique_ptr<Session>> open_session(const net::TlsConnectOptions& options);

}  // namespace zelvo::platform::imap
