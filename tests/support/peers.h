// Access from a test to the real peers that the CTest fixtures started (tests/peers/).
// Each running peer leaves $ZELVO_PEERS_DIR/<name>/info with one KEY=value per line.
#pragma once

#include <string>

namespace zelvo::test {

// The value of KEY in the info file of the named peer; the test fails (and this returns "") when
// the peer is not running or the key is missing.
std::string peer_value(const std::string& peer, const std::string& key);

}  // namespace zelvo::test
