// A read/write lock that serves its waiters first come, first served: a writer waiting behind
// readers holds back every reader that arrives after it, so a stream of readers can never starve
// a writer (std::shared_mutex gives no such promise). Readers that wait together are let in
// together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace zelvo::platform::runtime {

class FairRwLock {
 public:
  class ReadGuard;
  class WriteGuard;

  FairRwLock() = default;
  FairRwLock(const FairRwLock&) = delete;
  FairRwLock& operator=(const FairRwLock&) = delete;

  // Block until the lock is held in the given mode; the guard releases it.
  [[nodiscard]] ReadGuard read();
  [[nodiscard]] WriteGuard write();

  // How many callers are waiting for the lock right now.
  std::size_t waiting() const;

 private:
  struct Waiter {
    explicit Waiter(bool is_writer) : writer(is_writer) {}
    const bool writer;
    bool granted = false;
    std::condition_variable cv;
  };

  void lock_shared();
  void unlock_shared();
  void lock_exclusive();
  void unlock_exclusive();
  void wait_turn(std::unique_lock<std::mutex>& lock, bool writer);
  void grant_waiters();

  mutable std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter*> queue_;
};

class FairRwLock::ReadGuard {
 public:
  ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  ReadGuard& operator=(ReadGuard&&) = delete;
  ~ReadGuard() {
    if (lock_ != nullptr) lock_->unlock_shared();
  }

 private:
  friend class FairRwLock;
  explicit ReadGuard(FairRwLock* lock) : lock_(lock) {}
  FairRwLock* lock_;
};

class FairRwLock::WriteGuard {
 public:
  WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  WriteGuard& operator=(WriteGuard&&) = delete;
  ~WriteGuard() {
    if (lock_ != nullptr) lock_->unlock_exclusive();
  }

 private:
  friend class FairRwLock;
  explicit WriteGuard(FairRwLock* lock) : lock_(lock) {}
  FairRwLock* lock_;
};

}  // namespace zelvo::platform::runtime
