// What went wrong on a connection, by kind, with a readable description.
#pragma once

#include <chrono>
#include <string>

#include "base/expected.h"

namespace zelvo::platform::net {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

enum class NetErrorKind {
  Connect,      // resolving the host or opening the TCP connection failed
  Tls,          // TLS set-up, handshake or certificate verification failed
  Io,           // reading or writing failed
  Closed,       // the peer closed the connection
  Timeout,      // the operation's deadline passed; the socket is closed
  Interrupted,  // another thread asked every wait on this socket to stop; the socket is closed
};

struct NetError {
  NetErrorKind kind;
  std::string message;
};

template <class T>
using NetResult = Expected<T, NetError>;

inline Unexpected<NetError> net_error(NetErrorKind kind, std::string message) {
  return Unexpected<NetError>{NetError{kind, std::move(message)}};
}

}  // namespace zelvo::platform::net
