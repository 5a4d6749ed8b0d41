// A broadcast channel of text messages. Every receiver reads every message sent after it
// subscribed, in order. The channel holds the last `capacity` messages; a receiver that falls
// further behind is told how many it missed and then goes on with the oldest message still held.
// The channel closes when close() is called or the last sender goes away; receivers then read
// what is left and learn that it closed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/expected.h"
#include "platform/runtime/deadline.h"

namespace zelvo::platform::runtime {

namespace broadcast_detail {
struct Channel;
struct WakeSlot;
}  // namespace broadcast_detail

class BroadcastReceiver;

struct RecvResult {
  enum class Kind {
    message,    // `message` holds the next message
    lagged,     // `missed` messages were dropped before this receiver read them
    closed,     // the channel closed and this receiver has read everything
    timed_out,  // the deadline passed with nothing to read
    woken,      // another thread called wake() on this receiver's waker
  };
  Kind kind;
  std::string message;
  std::uint64_t missed = 0;
};

class BroadcastSender {
 public:
  BroadcastSender(const BroadcastSender& other);
  BroadcastSender(BroadcastSender&& other) noexcept = default;
  BroadcastSender& operator=(BroadcastSender other) noexcept;
  ~BroadcastSender();

  // Never waits. Answers how many receivers the message went to; fails with "channel closed" when
  // the channel is closed or nobody is subscribed, and the message is dropped.
  Result<std::size_t> send(std::string message) const;
  // A new receiver that will read the messages sent from now on.
  [[nodiscard]] BroadcastReceiver subscribe() const;
  std::size_t receiver_count() const;
  void close() const;

 private:
  friend std::pair<BroadcastSender, BroadcastReceiver> broadcast_channel(std::size_t capacity);
  explicit BroadcastSender(std::shared_ptr<broadcast_detail::Channel> channel);
  void drop();
  std::shared_ptr<broadcast_detail::Channel> channel_;
};

// Lets any thread interrupt a receiver's wait; a wake() while the receiver is not waiting makes
// its next receive return `woken` at once.
class BroadcastWaker {
 public:
  void wake() const;

 private:
  friend class BroadcastReceiver;
  BroadcastWaker(std::shared_ptr<broadcast_detail::Channel> channel,
                 std::shared_ptr<broadcast_detail::WakeSlot> slot)
      : channel_(std::move(channel)), slot_(std::move(slot)) {}
  std::shared_ptr<broadcast_detail::Channel> channel_;
  std::shared_ptr<broadcast_detail::WakeSlot> slot_;
};

// Owned by one thread at a time; its waker may be used from any thread.
class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept = default;
  BroadcastReceiver& operator=(BroadcastReceiver other) noexcept;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver();

  RecvResult recv() { return recv_until(Deadline::never()); }
  RecvResult recv_until(const Deadline& deadline);
  BroadcastWaker waker() const { return BroadcastWaker(channel_, slot_); }

 private:
  friend class BroadcastSender;
  explicit BroadcastReceiver(std::shared_ptr<broadcast_detail::Channel> channel);
  std::shared_ptr<broadcast_detail::Channel> channel_;
  std::shared_ptr<broadcast_detail::WakeSlot> slot_;
  std::uint64_t next_ = 0;  // sequence number of the next message this receiver reads
};

// A new channel holding up to `capacity` messages (at least 1), with its first receiver.
std::pair<BroadcastSender, BroadcastReceiver> broadcast_channel(std::size_t capacity);

}  // namespace zelvo::platform::runtime
