// The SMTP transport against local sockets: what it refuses to build, the time limits that end a
// submission to a server that never answers, and the once-only slot an adapter keeps it in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mail/smtp/transport.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;

// A listener on 127.0.0.1 that accepts connections and then either says nothing at all or
// closes them at once.
class SilentServer {
 public:
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back for
  // port(). The socket listens before the thread starts, so a client can connect as soon as the
  // constructor returns.
  explicit SilentServer(bool close_at_once) : close_at_once_(close_at_once) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        // Blocks until a client arrives. The destructor's shutdown makes it fail, and that ends
        // the thread.
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        if (close_at_once_) {
          ::close(client);
        } else {
          // Keeping the descriptor open makes the client wait in silence. Closing it would show
          // the client an end of stream.
          held_.push_back(client);
        }
      }
    });
  }
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The thread appends to held_ without a lock, so the list may be read only after the join.
    thread_.join();
    for (int fd : held_) ::close(fd);
  }
  uint16_t port() const { return port_; }

 private:
  bool close_at_once_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

// The limits are short so that a server that never answers costs a test about two seconds.
SmtpSettings settings(uint16_t port) {
  SmtpSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  s.username = "u";
  s.password = "p";
  s.connect_limit = 1s;
  s.submit_limit = 2s;
  return s;
}

const SmtpEnvelope kEnvelope{"a@example.com", {"b@example.com"}};

TEST(SmtpTransport, RefusesHostsItCannotCheckACertificateAgainst) {
  for (const char* host : {"", "mail example.com", "mail\r\nexample.com"}) {
    SmtpSettings s = settings(25);
    s.host = host;
    auto t = SmtpTransport::create(s);
    ASSERT_FALSE(t.ok()) << host;
    EXPECT_TRUE(t.error().starts_with("SMTP TLS: ")) << t.error();
  }
  SmtpSettings s = settings(25);
  // A slash gets past the TLS check that stops the hosts above and is refused at the next step,
  // hence the other prefix.
  s.host = "mail/example.com";
  auto t = SmtpTransport::create(s);
  ASSERT_FALSE(t.ok());
  EXPECT_TRUE(t.error().starts_with("SMTP relay: ")) << t.error();
  s.host = "::1";
  EXPECT_TRUE(SmtpTransport::create(s).ok()) << "an IPv6 address is bracketed into the address";
}

TEST(SmtpTransport, AServerThatNeverGreetsEndsWithinTheLimit) {
  SilentServer server(false);
  auto t = SmtpTransport::create(settings(server.port()));
  ASSERT_TRUE(t.ok()) << t.error();
  auto start = std::chrono::steady_clock::now();
  Status r = (*t)->submit(kEnvelope, "Subject: x\r\n\r\nbody\r\n");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
  // Far above the two-second submit limit, so a slow machine still passes while a hang does not.
  EXPECT_LT(took, 10s);
}

TEST(SmtpTransport, AClosedConnectionIsAnError) {
  SilentServer server(true);
  auto t = SmtpTransport::create(settings(server.port()));
  ASSERT_TRUE(t.ok()) << t.error();
  Status r = (*t)->submit(kEnvelope, "Subject: x\r\n\r\nbody\r\n");
  ASSERT_FALSE(r.ok());
  // Only some error text is required, since its wording may depend on when the close is noticed.
  EXPECT_FALSE(r.error().empty());
}

TEST(SmtpTransportSlot, KeepsTheFirstTransportStored) {
  SmtpTransportSlot slot;
  EXPECT_EQ(slot.get(), nullptr);
  auto first = SmtpTransport::create(settings(25));
  auto second = SmtpTransport::create(settings(26));
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(slot.fill(*first), *first);
  // fill() returns the transport that the slot holds, so a caller that comes second gets the first
  // one back and must use that instead of its own.
  EXPECT_EQ(slot.fill(*second), *first);
  EXPECT_EQ(slot.get(), *first);
  EXPECT_EQ(slot.get()->settings().port, 25);
}

}  // namespace
}  // namespace zelvo::mail
