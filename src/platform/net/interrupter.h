// An eventfd that another thread sets to stop every wait of the sockets that watch it (an account
// removed, the program quitting). Once set it stays set.
#pragma once

#include <memory>

#include "platform/net/net_error.h"

namespace zelvo::platform::net {

class Interrupter {
 public:
  static NetResult<std::shared_ptr<Interrupter>> create();
  ~Interrupter();
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

  // Wakes every current and future wait on this interrupter. Safe from any thread.
  void interrupt();
  bool interrupted() const;
  // Readable once interrupt() was called; for poll().
  int fd() const { return fd_; }

 private:
  explicit Interrupter(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace zelvo::platform::net
