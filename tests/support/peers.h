// Access from a test to the real peers that the CTest fixtures started (tests/peers/).
// Each running peer leaves $ZELVO_PEERS_DIR/<name>/info with one KEY=value per line; the keys of
// each peer are listed at the top of its script.
#pragma once

#include <map>
#include <string>

namespace zelvo::test {

// The value of KEY in the info file of the named peer; the test fails (and this returns "") when
// the peer is not running or the key is missing.
std::string peer_value(const std::string& peer, const std::string& key);

// The KEY=value lines of an info file; empty when the file cannot be read.
std::map<std::string, std::string> read_info(const std::string& path);

// $ZELVO_PEERS_DIR, where the fixtures keep the peers' folders ("" and a failure when unset).
std::string peers_dir();

// Points SSL_CERT_FILE at the test CA named by the peer's CA_FILE (certs, dovecot, smtp, radicale),
// so that TLS verification stays on against the test servers. Returns the path.
std::string use_test_ca(const std::string& peer = "certs");

// Points DBUS_SESSION_BUS_ADDRESS at the keyring peer's bus; do this before the first libsecret
// call. Returns the address.
std::string use_keyring_peer();

// Points DISPLAY at the xvfb peer. Returns the display name.
std::string use_display_peer();

}  // namespace zelvo::test
