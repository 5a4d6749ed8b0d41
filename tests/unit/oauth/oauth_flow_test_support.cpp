/*
 * Plays the browser with plain blocking sockets and polls for a flow's outcome, so the tests see
 * the listener's raw bytes. The exchange and the port probe share one loopback connect, and
 * failures come back as values ("" or true) rather than as test assertions.
 */
#include "oauth_flow_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "oauth/complete.h"

namespace zelvo::oauth::testing {

namespace {

// The caller owns the returned descriptor and has to close it; -1 means that no connection was
// made.
int connect_loopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string raw_exchange(uint16_t port, const std::string& request) {
  int fd = connect_loopback(port);
  if (fd < 0) return "";
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
  // the test program.
  if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  // Ends on 0, when the peer closes, and on -1, which is also what the receive timeout gives; what
  // was read so far is still returned.
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// On an open port this makes a real connection and drops it unused, so the listener sees one
// silent client.
bool port_closed(uint16_t port) {
  int fd = connect_loopback(port);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

uint16_t redirect_port(const std::string& auth_url) {
  const std::string marker = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
  size_t at = auth_url.find(marker);
  if (at == std::string::npos) return 0;
  // stoi stops at the first character that is no digit: "41234%2Fcallback..." gives 41234.
  return static_cast<uint16_t>(std::stoi(auth_url.substr(at + marker.size())));
}

Result<nlohmann::json> wait_for_outcome(const std::string& state) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    auto outcome = oauth_complete_body(state);
    bool pending = outcome.ok() && (*outcome)["status"] == "pending";
    // When time runs out the pending answer is returned, which is a successful Result; callers
    // that expect tokens have to check the status too. A finished outcome is used up by this call.
    if (!pending || std::chrono::steady_clock::now() > until) return outcome;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zelvo::oauth::testing
