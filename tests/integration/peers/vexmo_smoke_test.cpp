// The groupware test server peer: a restart listens on the ports of the last start, so that a
// client finds it again, and takes other ports when one of those is taken meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/command.h"
#include "support/own_peer.h"

namespace zelvo::test {
namespace {

const char* const kPortKeys[] = {"HTTP_PORT", "HTTPS_PORT", "WRONG_HOST_PORT", "CONTROL_PORT"};

// Whether the control side at URL lists the seeded user alice.
bool answers(const std::string& control_url) {
  CommandResult r = run_command({"curl", "-sS", "--fail", control_url + "/control/users"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out.find("\"alice\"") != std::string::npos;
}

// A listening socket on 127.0.0.1:PORT, so that nobody else can take it; -1 on failure.
int hold_port(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(VexmoOwnPeer, ComesBackOnTheSamePorts) {
  OwnPeer vexmo("vexmo", "vexmo-smoke-restart");
  ASSERT_TRUE(vexmo.start());
  std::string ports[4];
  for (int i = 0; i < 4; ++i) ports[i] = vexmo.value(kPortKeys[i]);
  ASSERT_TRUE(vexmo.stop());
  ASSERT_TRUE(vexmo.start());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vexmo.value(kPortKeys[i]), ports[i]) << kPortKeys[i];
  EXPECT_TRUE(answers(vexmo.value("CONTROL_URL")));
}

TEST(VexmoOwnPeer, TakesOtherPortsWhenOneIsTaken) {
  OwnPeer vexmo("vexmo", "vexmo-smoke-taken");
  ASSERT_TRUE(vexmo.start());
  std::string http = vexmo.value("HTTP_PORT");
  ASSERT_TRUE(vexmo.stop());
  int held = hold_port(std::stoi(http));
  ASSERT_GE(held, 0) << "port " << http;
  bool started = vexmo.start();
  close(held);
  ASSERT_TRUE(started);
  EXPECT_NE(vexmo.value("HTTP_PORT"), http);
  EXPECT_TRUE(answers(vexmo.value("CONTROL_URL")));
}

}  // namespace
}  // namespace zelvo::test
