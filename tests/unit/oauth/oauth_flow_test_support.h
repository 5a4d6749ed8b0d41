// Helpers of the sign-in flow tests: a browser made of a raw socket, and waiting for a flow.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "base/expected.h"

namespace zelvo::oauth::testing {

// Connects to 127.0.0.1:port, sends `request` and answers everything read until the peer closes
// (or 5 s pass). "" when the connection is refused.
std::string raw_exchange(uint16_t port, const std::string& request);

// True when 127.0.0.1:port refuses connections.
bool port_closed(uint16_t port);

// The port of the redirect URI inside an authorization URL.
uint16_t redirect_port(const std::string& auth_url);

// Calls oauth_complete until it answers something other than pending (up to 10 s).
Result<nlohmann::json> wait_for_outcome(const std::string& state);

}  // namespace zelvo::oauth::testing
