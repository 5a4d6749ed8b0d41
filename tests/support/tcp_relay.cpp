/*
 * Relays TCP connections on one background thread that polls the listening socket, an eventfd and,
 * while not stalled, both ends of the links. The test's thread changes shared state under mutex_
 * or through atomics, and writes to the eventfd where the poll must take notice. While the thread
 * runs, it alone closes links: cut_all() just shuts the sockets down and lets the thread find them
 * ended. Data passes through relay(), which counts turns and makes the armed cut.
 */
#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelvo::test {

namespace {

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// write to a closed connection into an error instead of a SIGPIPE, which would by default end the
// test process.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TcpRelay::TcpRelay(uint16_t target_port, const std::string& bind_address)
    : target_port_(target_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, which getsockname() reads back below.
  addr.sin_port = 0;
  if (listen_fd_ < 0 || ::inet_pton(AF_INET, bind_address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ADD_FAILURE() << "relay cannot listen on " << bind_address << ": " << std::strerror(errno);
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay() {
  stop_ = true;
  // The thread sleeps in poll() without a timeout, so setting stop_ alone would not end it.
  wake();
  if (thread_.joinable()) {
    thread_.join();
  }
  for (const Link& l : links_) {
    ::close(l.client);
    ::close(l.server);
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
  }
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
  }
}

int TcpRelay::open_links() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(links_.size());
}

void TcpRelay::wake() {
  uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) {
    ADD_FAILURE() << "relay cannot wake its thread";
  }
}

void TcpRelay::cut_all() {
  std::lock_guard lock(mutex_);
  shut_links_locked();
}

void TcpRelay::shut_links_locked() {
  for (const Link& l : links_) {
    ::shutdown(l.client, SHUT_RDWR);
    ::shutdown(l.server, SHUT_RDWR);
  }
}

void TcpRelay::arm(Side side, int turn, size_t pass) {
  std::lock_guard lock(mutex_);
  armed_ = turn > 0;
  cut_side_ = side;
  cut_turn_ = turn;
  pass_ = pass;
  passed_ = 0;
  client_turns_ = 0;
  server_turns_ = 0;
  any_since_arm_ = false;
  fired_ = false;
}

int TcpRelay::turns(Side side) const {
  std::lock_guard lock(mutex_);
  return side == Side::Client ? client_turns_ : server_turns_;
}

bool TcpRelay::relay(const Link& link, Side from) {
  char buf[65536];
  const bool client = from == Side::Client;
  int in = client ? link.client : link.server;
  int out = client ? link.server : link.client;
  ssize_t n = ::recv(in, buf, sizeof buf, 0);
  if (n <= 0) {
    return false;
  }
  size_t forward = static_cast<size_t>(n);
  bool cut = false;
  {
    std::lock_guard lock(mutex_);
    int& side_turns = client ? client_turns_ : server_turns_;
    // A turn begins when the sending side changes, or with the first data since arm(). Chunks from
    // client, client, server, client make two client turns and one server turn.
    if (!any_since_arm_ || last_was_client_ != client) {
      ++side_turns;
      if (armed_ && cut_side_ == from && side_turns == cut_turn_) {
        passed_ = 0;
        cut = true;
      }
    } else if (armed_ && cut_side_ == from && side_turns == cut_turn_) {
      cut = true;
    }
    any_since_arm_ = true;
    last_was_client_ = client;
    if (cut) {
      // With a pass of 10 and chunks of 6 and 8 bytes in the armed turn, the first goes through
      // whole, and 4 bytes of the second complete the 10 and set off the cut. With a pass of 0 the
      // first chunk cuts with nothing forwarded.
      forward = std::min(forward, pass_ - passed_);
      passed_ += forward;
      cut = passed_ >= pass_;
    }
  }
  if (client) {
    client_bytes_ += forward;
  }
  // Sent without the lock, since a slow receiver can block send() and the test's own calls need
  // the mutex.
  if (forward > 0 && !write_all(out, buf, forward)) {
    return false;
  }
  if (cut) {
    std::lock_guard lock(mutex_);
    shut_links_locked();
    armed_ = false;
    fired_ = true;
  }
  return true;
}

void TcpRelay::set_stalled(bool stalled) {
  stalled_ = stalled;
  wake();
}

void TcpRelay::run() {
  while (!stop_) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    std::vector<Link> links;
    {
      std::lock_guard lock(mutex_);
      links = links_;
    }
    if (stalled_) {
      // Sockets left out of the poll are not read, so their data waits in the kernel. The listener
      // stays in, and new connections are still accepted.
      links.clear();
    }
    for (const Link& l : links) {
      fds.push_back({l.client, POLLIN, 0});
      fds.push_back({l.server, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[1].revents != 0) {
      uint64_t count;
      while (::read(wake_fd_, &count, sizeof count) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        ++connections_;
        int server = connect_to(target_port_);
        if (server < 0) {
          ::close(client);
        } else {
          std::lock_guard lock(mutex_);
          links_.push_back({client, server});
        }
      }
    }
    std::vector<size_t> ended;
    for (size_t i = 0; i < links.size(); ++i) {
      // The first two entries are the listener and the eventfd, so link 1 has its client at index
      // 4 and its server at 5.
      const pollfd& c = fds[2 + 2 * i];
      const pollfd& s = fds[3 + 2 * i];
      bool alive = true;
      if (c.revents != 0) {
        alive = relay(links[i], Side::Client);
      }
      if (alive && s.revents != 0) {
        alive = relay(links[i], Side::Server);
      }
      if (!alive) {
        ended.push_back(i);
      }
    }
    if (!ended.empty()) {
      std::lock_guard lock(mutex_);
      for (size_t i : ended) {
        // Found by descriptor because `ended` holds indexes into the snapshot, while links_ may
        // have grown since it was taken.
        for (auto it = links_.begin(); it != links_.end(); ++it) {
          if (it->client == links[i].client) {
            ::close(it->client);
            ::close(it->server);
            links_.erase(it);
            break;
          }
        }
      }
    }
  }
}

}  // namespace zelvo::test
