// The Dovecot peer as the IMAP tests use it: its CA trusted through SSL_CERT_FILE (verification
// stays on), and a user of the test's own (a name with the peer's ANY_USER_PREFIX), so that tests
// running in parallel keep their mail apart.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "mail/imap/conn_params.h"
#include "records/account_config.h"
#include "support/peers.h"

namespace zelvo::test {

inline void trust_dovecot_ca() {
  setenv("SSL_CERT_FILE", peer_value("dovecot", "CA_FILE").c_str(), 1);
}

inline uint16_t dovecot_port() {
  return static_cast<uint16_t>(std::stoi(peer_value("dovecot", "IMAP_PORT")));
}

// A user name no other test or run uses.
inline std::string own_user(const std::string& name) {
  return peer_value("dovecot", "ANY_USER_PREFIX") + name + "-" + std::to_string(::getpid());
}

// Parameters for `user` on `host`:`port` (the server itself unless a relay stands between).
inline mail::ImapConnParams dovecot_params(const std::string& user, uint16_t port,
                                           const std::string& host = "127.0.0.1") {
  mail::ImapConnParams p;
  p.host = host;
  p.port = port;
  p.username = user;
  p.password = peer_value("dovecot", "ANY_USER_PASS");
  return p;
}

inline records::AccountConfig dovecot_account(const std::string& id, const std::string& user,
                                              uint16_t port) {
  records::AccountConfig a;
  a.id = id;
  a.imap_host = "127.0.0.1";
  a.imap_port = port;
  a.username = user;
  a.password = peer_value("dovecot", "ANY_USER_PASS");
  return a;
}

}  // namespace zelvo::test
