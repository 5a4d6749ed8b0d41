/*
 * Hands out permits in order of arrival. A returned unit goes straight to the longest waiter, or
 * back to the free count when nobody waits. Permits share ownership of the state, so they can be
 * returned after the semaphore itself is gone.
 */
#include "platform/runtime/semaphore.h"

#include <algorithm>

namespace zelvo::platform::runtime {

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<State>()) {
  state_->available = permits;
}

Semaphore::Permit Semaphore::acquire() {
  auto permit = acquire_until(Deadline::never());
  // Without a deadline the wait ends only when granted, so the optional holds a permit.
  return std::move(*permit);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
  std::lock_guard lock(state_->mutex);
  if (state_->available == 0) return std::nullopt;
  --state_->available;
  return Permit(state_);
}

// A free unit is only ever left over while nobody waits (release_one() hands units straight to
// the head of the queue), so a caller that finds one may take it without jumping the queue.
std::optional<Semaphore::Permit> Semaphore::acquire_until(const Deadline& deadline) {
  std::unique_lock lock(state_->mutex);
  if (state_->available > 0) {
    --state_->available;
    return Permit(state_);
  }
  Waiter self;
  state_->queue.push_back(&self);
  if (deadline.is_never()) {
    self.cv.wait(lock, [&] { return self.granted; });
  } else {
    self.cv.wait_until(lock, deadline.when(), [&] { return self.granted; });
  }
  // Tested instead of the wait's result: a unit granted just as time ran out is kept.
  if (self.granted) return Permit(state_);
  auto& queue = state_->queue;
  // The entry points to a local variable and must leave the queue before this returns.
  queue.erase(std::find(queue.begin(), queue.end(), &self));
  return std::nullopt;
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->available;
}

std::size_t Semaphore::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

void Semaphore::State::release_one() {
  std::lock_guard lock(mutex);
  if (queue.empty()) {
    ++available;
    return;
  }
  Waiter* next = queue.front();
  queue.pop_front();
  // The free count stays as it is. Notifying under the mutex keeps the waiter, and its condition
  // variable, alive until the call is done.
  next->granted = true;
  next->cv.notify_one();
}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // Gives back the unit already held, which would otherwise be lost.
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Semaphore::Permit::release() {
  if (state_ == nullptr) return;
  state_->release_one();
  state_.reset();
}

}  // namespace zelvo::platform::runtime
