#include "platform/runtime/fair_rw_lock.h"

namespace zelvo::platform::runtime {

FairRwLock::ReadGuard FairRwLock::read() {
  lock_shared();
  return ReadGuard(this);
}

FairRwLock::WriteGuard FairRwLock::write() {
  lock_exclusive();
  return WriteGuard(this);
}

std::size_t FairRwLock::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void FairRwLock::lock_shared() {
  std::unique_lock lock(mutex_);
  if (!writer_ && queue_.empty()) {
    ++readers_;
    return;
  }
  wait_turn(lock, false);
}

void FairRwLock::lock_exclusive() {
  std::unique_lock lock(mutex_);
  if (!writer_ && readers_ == 0 && queue_.empty()) {
    writer_ = true;
    return;
  }
  wait_turn(lock, true);
}

// Queues the caller and sleeps until grant_waiters() has handed it the lock (the counters are
// already updated on its behalf when it wakes).
void FairRwLock::wait_turn(std::unique_lock<std::mutex>& lock, bool writer) {
  Waiter self(writer);
  queue_.push_back(&self);
  self.cv.wait(lock, [&] { return self.granted; });
}

void FairRwLock::unlock_shared() {
  std::lock_guard lock(mutex_);
  --readers_;
  if (readers_ == 0) grant_waiters();
}

void FairRwLock::unlock_exclusive() {
  std::lock_guard lock(mutex_);
  writer_ = false;
  grant_waiters();
}

// Hands the lock to the head of the queue: one writer once nobody holds the lock, or every reader
// up to the next queued writer.
void FairRwLock::grant_waiters() {
  if (writer_ || queue_.empty()) return;
  if (queue_.front()->writer) {
    if (readers_ != 0) return;
    Waiter* next = queue_.front();
    queue_.pop_front();
    writer_ = true;
    next->granted = true;
    next->cv.notify_one();
    return;
  }
  while (!queue_.empty() && !queue_.front()->writer) {
    Waiter* next = queue_.front();
    queue_.pop_front();
    ++readers_;
    next->granted = true;
    next->cv.notify_one();
  }
}

}  // namespace zelvo::platform::runtime
