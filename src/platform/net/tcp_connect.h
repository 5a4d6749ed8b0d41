// Opening a TCP connection within a deadline.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/interrupter.h"
#include "platform/net/net_error.h"

namespace zelvo::platform::net {

// Resolves `host` through the system resolver and connects to each of its addresses in turn until
// one answers. Answers a connected, non-blocking socket descriptor that the caller owns. Errors:
// Connect (with the system's description of the last failure), Timeout, Interrupted.
NetResult<int> tcp_connect(const std::string& host, uint16_t port, TimePoint deadline,
                           const Interrupter* interrupter);

}  // namespace zelvo::platform::net
