// A TCP relay for tests: listens on a loopback address and forwards each connection to a port on
// 127.0.0.1, byte for byte, so a test can cut or stall a client's link to a real server at the
// moment it chooses.
//
// It can also cut at a chosen step of a conversation. The client and the server take turns (a
// command, its replies, the next command...), and TLS hides the text but not the turns, so a step
// is named by its turn: counting from arm(), the n-th time the client starts sending, or the n-th
// time the server starts answering. When the armed turn begins, the relay forwards at most `pass`
// bytes of it and then ends every open link in both directions, once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

class TcpRelay {
 public:
  enum class Side { Client, Server };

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

  // Starts counting turns from zero; cuts when `side` begins its `turn`-th turn (1 = the first).
  // A turn of 0 only counts.
  void arm(Side side, int turn, size_t pass = 0);
  // Turns each side began since arm().
  int turns(Side side) const;
  // Whether the armed cut has happened.
  bool fired() const { return fired_.load(); }

 private:
  struct Link {
    int client;
    int server;
  };
  void run();
  void wake();
  // Forwards what `from` has; false when the link is over.
  bool relay(const Link& link, Side from);
  void shut_links_locked();

  uint16_t target_port_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<uint64_t> client_bytes_{0};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> fired_{false};

  mutable std::mutex mutex_;  // guards everything below
  std::vector<Link> links_;
  bool armed_ = false;
  Side cut_side_ = Side::Client;
  int cut_turn_ = 0;
  size_t pass_ = 0;
  size_t passed_ = 0;  // bytes of the armed turn forwarded so far
  int client_turns_ = 0;
  int server_turns_ = 0;
  bool last_was_client_ = false;
  bool any_since_arm_ = false;
  std::thread thread_;
};

}  // namespace zelvo::test
