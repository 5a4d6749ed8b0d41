/*
 * Plays an IMAP server over TLS on a loopback port that greets, logs in and then misbehaves in the
 * one way chosen at construction. An acceptor thread starts one thread per connection, and each
 * runs serve(), which answers line by line until the client goes. The client descriptors are
 * shared under mutex_, and stopping_ tells the acceptor and the floods to end. The destructor
 * relies on both to unblock and join every thread.
 */
#include "support/hostile_imap_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <utility>

#include "support/peers.h"

namespace zelvo::test {

namespace {

// One line from the client, without its line end; false once the link is gone.
bool read_line(SSL* ssl, std::string& line) {
  line.clear();
  char ch = 0;
  for (;;) {
    if (SSL_read(ssl, &ch, 1) != 1) return false;
    if (ch == '\n') break;
    // Each carriage return is dropped, not just the one before the line feed. A line cut off by a
    // lost link is reported as false.
    if (ch != '\r') line += ch;
  }
  return true;
}

bool send(SSL* ssl, const std::string& text) {
  return SSL_write(ssl, text.data(), static_cast<int>(text.size())) ==
         static_cast<int>(text.size());
}

// The tag and the upper-cased command word of a client line.
std::pair<std::string, std::string> tag_and_command(const std::string& line) {
  // "a2 uid fetch 1" gives {"a2", "UID"}: only the first word counts, so every UID command looks
  // alike to serve(). A line without a space is all tag.
  const size_t space = line.find(' ');
  if (space == std::string::npos) return {line, ""};
  size_t end = line.find(' ', space + 1);
  std::string command = line.substr(space + 1, end == std::string::npos ? end : end - space - 1);
  for (char& ch : command) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return {line.substr(0, space), command};
}

}  // namespace

HostileImapServer::HostileImapServer(Behaviour behaviour) : behaviour_(behaviour) {
  // A client that goes mid-flood must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  ctx_ = SSL_CTX_new(TLS_server_method());
  EXPECT_EQ(SSL_CTX_use_certificate_chain_file(ctx_, peer_value("certs", "SERVER_CERT").c_str()),
            1);
  EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx_, peer_value("certs", "SERVER_KEY").c_str(),
                                        SSL_FILETYPE_PEM),
            1);
  // The port is left at 0, so the system picks a free one, which getsockname reads back. Listening
  // starts before the thread does, so a client may connect as soon as the constructor returns.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listen_fd_, 16), 0);
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HostileImapServer::~HostileImapServer() {
  // Set before the shutdown, so that the acceptor finds it when accept returns. Once the acceptor
  // is joined, client_fds_ and threads_ can no longer grow.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Ends reads and writes that serve() threads are blocked in. The lock is released before the
    // joins because each thread takes mutex_ on its way out; holding it would deadlock.
    for (int fd : client_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& thread : threads_) thread.join();
  ::close(listen_fd_);
  SSL_CTX_free(ctx_);
}

void HostileImapServer::accept_loop() {
  for (;;) {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ++connections_;
    std::lock_guard lock(mutex_);
    client_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void HostileImapServer::flood(SSL* ssl, const std::string& chunk) {
  while (!stopping_ && send(ssl, chunk)) {
  }
}

void HostileImapServer::serve(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string line;
    if (behaviour_ == Behaviour::SilentAfterConnect) {
      // Reads (and ignores) whatever comes until the client goes.
      while (read_line(ssl, line)) {
      }
    } else if (send(ssl, "* OK hostile server ready\r\n")) {
      while (read_line(ssl, line)) {
        auto [tag, command] = tag_and_command(line);
        if (command == "LOGIN") {
          if (!send(ssl, tag + " OK logged in\r\n")) break;
          continue;
        }
        // Comes after the LOGIN check, so login is still answered and the other commands are read
        // without a reply.
        if (behaviour_ == Behaviour::SilentAfterLogin) continue;
        if (command == "SELECT" || command == "EXAMINE") {
          switch (behaviour_) {
            case Behaviour::EndlessLine:
              // No line end is ever sent: 65536 more bytes of the same line follow per round until
              // the client leaves or the server stops.
              send(ssl, "* OK [ALERT] ");
              flood(ssl, std::string(64 * 1024, 'x'));
              break;
            case Behaviour::UntaggedFlood: {
              std::string chunk;
              // Each response is 12 bytes, so a chunk holds 4096 * 12 = 49152 bytes of complete
              // lines, and the tagged reply never comes.
              for (int i = 0; i < 4096; ++i) chunk += "* 1 EXISTS\r\n";
              flood(ssl, chunk);
              break;
            }
            case Behaviour::LiteralNotSent:
              // Announces 100000 bytes but sends 11, then goes back to reading, so a client waits
              // for the other 99989.
              send(ssl, "* 1 FETCH (UID 1 BODY[] {100000}\r\nFrom: a@b\r\n");
              break;
            case Behaviour::HugeLiteral:
              // 4000000000 is above the signed 32-bit maximum of 2147483647 yet fits in 32
              // unsigned bits. No byte of the literal follows.
              send(ssl, "* 1 FETCH (UID 1 BODY[] {4000000000}\r\n");
              break;
            default:
              // The remaining behaviours need a normal selection; FloodDuringFetch gets its UID
              // command only after this.
              send(ssl, "* 1 EXISTS\r\n* OK [UIDVALIDITY 1] ok\r\n" + tag +
                            " OK [READ-WRITE] selected\r\n");
              break;
          }
          continue;
        }
        if (command == "UID" && behaviour_ == Behaviour::FloodDuringFetch) {
          std::string chunk;
          for (int i = 0; i < 4096; ++i) chunk += "* 1 EXISTS\r\n";
          flood(ssl, chunk);
          continue;
        }
        if (!send(ssl, tag + " OK done\r\n")) break;
      }
    }
  }
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  // Removed and closed under one lock, so the destructor cannot shut down a number the system has
  // since reused. SSL_free does not close a descriptor given by SSL_set_fd.
  std::erase(client_fds_, fd);
  ::close(fd);
}

}  // namespace zelvo::test
