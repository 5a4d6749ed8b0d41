// Connecting and logging in against the real Dovecot: verified TLS, LOGIN, and the error texts of
// each stage.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "mail/imap/pool.h"
#include "mail/imap/pool_connect.h"
#include "support/dovecot_env.h"
#include "support/tcp_relay.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;
using test::dovecot_params;
using test::dovecot_port;
using test::own_user;

// Takes imap_connect_login through its stages one at a time: TCP connect, certificate check,
// LOGIN, and a deadline over them all. The start of an error text names the stage that failed, and
// the error's kind sets a timeout apart. SetUp makes the server's CA trusted before each test; the
// unknown-CA test replaces that trust for a while and has to put it back. A relay stands in front
// of the server where a test needs another address or a stalled link.
class ConnectLogin : public ::testing::Test {
 protected:
  void SetUp() override { test::trust_dovecot_ca(); }
};

// rfind from position 0 can match only at the very start. It serves for texts whose ending is not
// fixed by the test.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

TEST_F(ConnectLogin, LogsInByNameAndByAddress) {
  // The certificate names both hosts, so verification is covered for a DNS name and for an IP
  // address.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto s = imap_connect_login(dovecot_params(own_user("login"), dovecot_port(), host));
    ASSERT_TRUE(s.ok()) << host << ": " << s.error().text;
    EXPECT_TRUE((*s)->noop().ok());
    auto status = (*s)->select("INBOX");
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_TRUE(status->uid_validity.has_value());
  }
}

TEST_F(ConnectLogin, WrongPasswordIsALoginError) {
  auto params = dovecot_params(test::peer_value("dovecot", "USER1"), dovecot_port());
  params.password = "not-the-password";
  auto s = imap_connect_login(params);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ConnectLoginError::Kind::Failed);
  EXPECT_TRUE(starts_with(s.error().text, "IMAP login: no response: ")) << s.error().text;
  EXPECT_EQ(s.error().text.find("not-the-password"), std::string::npos);
}

TEST_F(ConnectLogin, CertificateForAnotherHostIsATlsError) {
  // The server's certificate names localhost and 127.0.0.1, not 127.0.0.2.
  test::TcpRelay relay(dovecot_port(), "127.0.0.2");
  auto s = imap_connect_login(dovecot_params(own_user("host"), relay.port(), "127.0.0.2"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text, "IMAP TLS: certificate verify failed: IP address mismatch");
}

TEST_F(ConnectLogin, CertificateFromAnUnknownCaIsATlsError) {
  // An empty trust store: neither the test CA nor the system's.
  auto empty =
      std::filesystem::temp_directory_path() / ("zelvo-empty-trust-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  // Both variables are needed: with only one set, OpenSSL would still use its default for the
  // other. The file named here is never created.
  setenv("SSL_CERT_FILE", (empty / "none.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", empty.c_str(), 1);
  auto s = imap_connect_login(dovecot_params(own_user("ca"), dovecot_port()));
  // The trust is restored before the assertions, because a failing ASSERT returns at once and
  // would leave later tests in this process without the CA.
  unsetenv("SSL_CERT_DIR");
  test::trust_dovecot_ca();
  std::filesystem::remove_all(empty);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(starts_with(s.error().text, "IMAP TLS: certificate verify failed: "))
      << s.error().text;
}

TEST_F(ConnectLogin, ClosedPortAndMissingHostAreConnectErrors) {
  // Binding to port 0 lets the kernel pick a free port. Once the socket is closed nothing listens
  // there, so the connection is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  auto closed = imap_connect_login(dovecot_params(own_user("closed"), ntohs(addr.sin_port)));
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().text, "IMAP connect: Connection refused");

  auto empty = imap_connect_login(dovecot_params(own_user("empty"), dovecot_port(), ""));
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(starts_with(empty.error().text, "IMAP connect: ")) << empty.error().text;
}

TEST_F(ConnectLogin, ADeadlineBoundsConnectTlsAndLogin) {
  test::TcpRelay relay(dovecot_port());
  relay.set_stalled(true);
  auto start = std::chrono::steady_clock::now();
  auto s = imap_connect_login(dovecot_params(own_user("stall"), relay.port()),
                              platform::net::Clock::now() + 300ms);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ConnectLoginError::Kind::TimedOut);
  // The lower bound shows that the deadline ended the attempt, not an earlier failure; the upper
  // one leaves room for a slow machine.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);

  // The pool turns it into its own text and gives the permit back.
  PoolOptions options;
  options.connect_limit = 1s;
  auto params = dovecot_params(own_user("stall"), relay.port());
  // With a single permit, the second checkout can succeed only if the one that timed out gave its
  // permit back.
  params.max_sessions = 1;
  auto pool = ImapPool::create(params, options);
  auto timed_out = pool->checkout();
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "IMAP pool connect timed out");
  relay.set_stalled(false);
  auto again = pool->checkout();
  EXPECT_TRUE(again.ok()) << again.error();
}

}  // namespace
}  // namespace zelvo::mail
