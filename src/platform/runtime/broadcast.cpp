/*
 * Keeps one shared queue of numbered messages, from which receivers copy at their own pace. A send
 * appends under the channel's mutex and wakes the waiting receivers; each compares its own next_
 * with the range of numbers still held. Senders and receivers are counted as they come and go, and
 * the last sender to leave closes the channel.
 */
#include "platform/runtime/broadcast.h"

#include <algorithm>

namespace zelvo::platform::runtime {

namespace broadcast_detail {

struct Channel {
  // A capacity of 0 becomes 1, so a message just sent can be read.
  explicit Channel(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::string> held;  // the newest messages, oldest first
  std::uint64_t next_seq = 0;    // sequence number the next message sent will get
  std::size_t senders = 0;
  std::size_t receivers = 0;
  bool closed = false;

  // With next_seq 10 and 4 messages held, the oldest is 6; with none held, it equals next_seq.
  std::uint64_t oldest_seq() const { return next_seq - held.size(); }
};

// Guarded by the channel's mutex.
struct WakeSlot {
  bool pending = false;
};

}  // namespace broadcast_detail

using broadcast_detail::Channel;

std::pair<BroadcastSender, BroadcastReceiver> broadcast_channel(std::size_t capacity) {
  auto channel = std::make_shared<Channel>(capacity);
  BroadcastSender sender(channel);
  BroadcastReceiver receiver = sender.subscribe();
  return {std::move(sender), std::move(receiver)};
}

BroadcastSender::BroadcastSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

BroadcastSender::BroadcastSender(const BroadcastSender& other) : channel_(other.channel_) {
  // A moved-from sender has no channel and was not counted.
  if (channel_ == nullptr) return;
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

// The by-value parameter is counted before drop() runs, so assigning a sender to itself cannot
// bring the count to zero and close the channel.
BroadcastSender& BroadcastSender::operator=(BroadcastSender other) noexcept {
  drop();
  channel_ = std::move(other.channel_);
  return *this;
}

BroadcastSender::~BroadcastSender() {
  drop();
}

void BroadcastSender::drop() {
  if (channel_ == nullptr) return;
  {
    // The inner scope unlocks the mutex before reset(), which may destroy it with the channel.
    std::lock_guard lock(channel_->mutex);
    if (--channel_->senders == 0) {
      channel_->closed = true;
      channel_->cv.notify_all();
    }
  }
  channel_.reset();
}

Result<std::size_t> BroadcastSender::send(std::string message) const {
  std::lock_guard lock(channel_->mutex);
  if (channel_->closed || channel_->receivers == 0) return err("channel closed");
  channel_->held.push_back(std::move(message));
  if (channel_->held.size() > channel_->capacity) channel_->held.pop_front();
  ++channel_->next_seq;
  channel_->cv.notify_all();
  return channel_->receivers;
}

BroadcastReceiver BroadcastSender::subscribe() const {
  return BroadcastReceiver(channel_);
}

std::size_t BroadcastSender::receiver_count() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->receivers;
}

void BroadcastSender::close() const {
  std::lock_guard lock(channel_->mutex);
  channel_->closed = true;
  channel_->cv.notify_all();
}

void BroadcastWaker::wake() const {
  std::lock_guard lock(channel_->mutex);
  slot_->pending = true;
  // Receivers share one condition variable, so all are woken and those whose slot is not pending
  // wait again.
  channel_->cv.notify_all();
}

BroadcastReceiver::BroadcastReceiver(std::shared_ptr<Channel> channel)
    : channel_(std::move(channel)), slot_(std::make_shared<broadcast_detail::WakeSlot>()) {
  std::lock_guard lock(channel_->mutex);
  next_ = channel_->next_seq;
  ++channel_->receivers;
}

BroadcastReceiver& BroadcastReceiver::operator=(BroadcastReceiver other) noexcept {
  std::swap(channel_, other.channel_);
  std::swap(slot_, other.slot_);
  std::swap(next_, other.next_);
  return *this;
}

BroadcastReceiver::~BroadcastReceiver() {
  if (channel_ == nullptr) return;
  std::lock_guard lock(channel_->mutex);
  --channel_->receivers;
}

// Checks in a fixed order: a wake-up, lost messages, the next message, closure, then the deadline.
// Messages still held are therefore read before closure is reported.
RecvResult BroadcastReceiver::recv_until(const Deadline& deadline) {
  std::unique_lock lock(channel_->mutex);
  bool deadline_passed = false;
  for (;;) {
    if (slot_->pending) {
      slot_->pending = false;
      return {RecvResult::Kind::woken, {}, 0};
    }
    const std::uint64_t oldest = channel_->oldest_seq();
    if (next_ < oldest) {
      // With next_ 2 and numbers 5 to 7 held, 3 messages were missed and reading resumes at 5.
      const std::uint64_t missed = oldest - next_;
      next_ = oldest;
      return {RecvResult::Kind::lagged, {}, missed};
    }
    if (next_ < channel_->next_seq) {
      // Copied, not moved, since other receivers may still read it.
      std::string message = channel_->held[next_ - oldest];
      ++next_;
      return {RecvResult::Kind::message, std::move(message), 0};
    }
    if (channel_->closed) return {RecvResult::Kind::closed, {}, 0};
    if (deadline_passed) return {RecvResult::Kind::timed_out, {}, 0};
    if (deadline.is_never()) {
      channel_->cv.wait(lock);
    } else {
      // A timeout only sets the flag; the loop looks once more, so a message that arrived
      // meanwhile wins over timed_out.
      deadline_passed = channel_->cv.wait_until(lock, deadline.when()) == std::cv_status::timeout;
    }
  }
}

}  // namespace zelvo::platform::runtime
