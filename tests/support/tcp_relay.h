// A TCP relay for tests: listens on a loopback address and forwards each connection to a port on
// 127.0.0.1, byte for byte, so a test can cut or stall a client's link to a real server at the
// moment it chooses.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

class TcpRelay {
 public:
  // Listens on bind_address (any 127.x.y.z) on a free port; the test fails when it cannot.
  explicit TcpRelay(uint16_t target_port, const std::string& bind_address = "127.0.0.1");
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  uint16_t port() const { return port_; }
  // Connections accepted so far.
  int connections() const { return connections_.load(); }
  // Links currently open.
  int open_links() const;
  // Bytes passed on from clients to the server so far.
  uint64_t client_bytes() const { return client_bytes_.load(); }

  // Ends every open link at once, towards both sides.
  void cut_all();
  // While stalled, nothing is forwarded; links stay open.
  void set_stalled(bool stalled);

 private:
  struct Link {
    int client;
    int server;
  };
  void run();
  void wake();

  uint16_t target_port_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<uint64_t> client_bytes_{0};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Link> links_;
  std::thread thread_;
};

}  // namespace zelvo::test
