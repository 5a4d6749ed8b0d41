// A scripted IMAP server over TLS for tests of what a hostile or broken server can do to the
// client: it listens on 127.0.0.1 with the test CA's certificate for localhost, greets and takes
// any LOGIN, and then misbehaves as its Behaviour says. Every connection gets the same behaviour.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

class HostileImapServer {
 public:
  enum class Behaviour {
    SilentAfterConnect,  // completes TLS, then says nothing, not even a greeting
    SilentAfterLogin,    // greets and takes LOGIN, then answers nothing
    EndlessLine,         // answers SELECT with one line that never ends
    UntaggedFlood,       // answers SELECT with "* 1 EXISTS" for ever
    FloodDuringFetch,    // answers SELECT, then answers UID FETCH with "* 1 EXISTS" for ever
    LiteralNotSent,      // answers SELECT with a FETCH whose announced literal never comes
    HugeLiteral,         // answers SELECT with a FETCH announcing a 4,000,000,000-byte literal
  };

  explicit HostileImapServer(Behaviour behaviour);
  ~HostileImapServer();
  HostileImapServer(const HostileImapServer&) = delete;
  HostileImapServer& operator=(const HostileImapServer&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();
  void serve(int fd);
  // Sends `chunk` again and again until the client goes or the server stops.
  void flood(SSL* ssl, const std::string& chunk);

  const Behaviour behaviour_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> client_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace zelvo::test
