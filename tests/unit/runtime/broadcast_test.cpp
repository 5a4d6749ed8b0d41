/*
 * Exercises a bounded broadcast channel where a sent message reaches each subscribed receiver and
 * each receiver keeps its own position. The tests send, read back through a helper that polls or
 * one that waits up to five seconds, and check the kind of result: message, lagged, timed_out,
 * closed or woken. A receiver more than the capacity behind first gets one lagged result with its
 * count of missed messages, then goes on from the oldest message still held. The later tests add
 * threads, to close or wake a receiver as it waits and to run senders against readers.
 */
#include "platform/runtime/broadcast.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zelvo::platform::runtime {
namespace {

using Kind = RecvResult::Kind;
using namespace std::chrono_literals;

// With a zero deadline this polls: timed_out means nothing was left to read, which is how the
// tests show a receiver is drained.
RecvResult recv_now(BroadcastReceiver& rx) {
  return rx.recv_until(Deadline::after(0s));
}

std::string next_message(BroadcastReceiver& rx) {
  auto got = rx.recv_until(Deadline::after(5s));
  // EXPECT does not return, so after a wrong kind the caller still compares whatever text the
  // result holds.
  EXPECT_EQ(got.kind, Kind::message);
  return got.message;
}

TEST(Broadcast, EveryReceiverReadsEveryMessageInOrder) {
  auto [tx, rx1] = broadcast_channel(64);
  auto rx2 = tx.subscribe();
  for (int i = 0; i < 10; ++i) {
    auto sent = tx.send("m" + std::to_string(i));
    ASSERT_TRUE(sent.ok());
    // A successful send yields the number of receivers it reached, here rx1 and rx2.
    EXPECT_EQ(*sent, 2u);
  }
  for (auto* rx : {&rx1, &rx2}) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(next_message(*rx), "m" + std::to_string(i));
    EXPECT_EQ(recv_now(*rx).kind, Kind::timed_out);
  }
}

TEST(Broadcast, ReceiverSixBehindLearnsItLaggedThenReadsWhatIsHeld) {
  auto [tx, rx] = broadcast_channel(64);
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(tx.send("m" + std::to_string(i)).ok());

  auto first = rx.recv();
  EXPECT_EQ(first.kind, Kind::lagged);
  // 70 messages into 64 places push out m0 to m5, so 6 are missed and reading resumes at m6.
  EXPECT_EQ(first.missed, 6u);
  for (int i = 6; i < 70; ++i) EXPECT_EQ(next_message(rx), "m" + std::to_string(i));
  EXPECT_EQ(recv_now(rx).kind, Kind::timed_out);
}

TEST(Broadcast, LagIsCountedPerReceiver) {
  auto [tx, slow] = broadcast_channel(4);
  auto fast = tx.subscribe();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(std::to_string(i)).ok());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(next_message(fast), std::to_string(i));
  for (int i = 3; i < 10; ++i) ASSERT_TRUE(tx.send(std::to_string(i)).ok());

  auto fast_got = fast.recv();
  EXPECT_EQ(fast_got.kind, Kind::lagged);
  EXPECT_EQ(fast_got.missed, 3u);  // 3, 4, 5 dropped; 6..9 held
  auto slow_got = slow.recv();
  EXPECT_EQ(slow_got.kind, Kind::lagged);
  // slow has read nothing, so 0 to 5 are all lost to it, while fast had already taken 0 to 2.
  EXPECT_EQ(slow_got.missed, 6u);
  for (auto* rx : {&fast, &slow}) {
    for (int i = 6; i < 10; ++i) EXPECT_EQ(next_message(*rx), std::to_string(i));
  }
}

TEST(Broadcast, SendWithoutReceiversFailsAndLateSubscribersSeeOnlyNewMessages) {
  auto [tx, rx] = broadcast_channel(8);
  { auto dropped = std::move(rx); }
  // Moving rx into a local that dies with its block drops the last receiver; the moved-from rx no
  // longer counts.
  EXPECT_EQ(tx.receiver_count(), 0u);
  auto sent = tx.send("lost");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "channel closed");

  auto late = tx.subscribe();
  EXPECT_EQ(tx.receiver_count(), 1u);
  ASSERT_TRUE(tx.send("kept").ok());
  EXPECT_EQ(next_message(late), "kept");
  EXPECT_EQ(recv_now(late).kind, Kind::timed_out);
}

TEST(Broadcast, ClosingLetsReceiversDrainThenReportsClosed) {
  {
    auto [tx, rx] = broadcast_channel(8);
    ASSERT_TRUE(tx.send("a").ok());
    tx.close();
    EXPECT_FALSE(tx.send("b").ok());
    EXPECT_EQ(next_message(rx), "a");
    EXPECT_EQ(rx.recv().kind, Kind::closed);
    // Closed is a lasting state, so a second receive reports it again instead of waiting.
    EXPECT_EQ(rx.recv().kind, Kind::closed);
  }
  {
    auto [tx, rx] = broadcast_channel(8);
    auto copy = tx;
    ASSERT_TRUE(copy.send("from copy").ok());
    { auto gone = std::move(tx); }
    EXPECT_EQ(next_message(rx), "from copy");
    EXPECT_EQ(recv_now(rx).kind, Kind::timed_out);  // one sender is still there
    { auto gone = std::move(copy); }
    EXPECT_EQ(rx.recv().kind, Kind::closed);
  }
}

TEST(Broadcast, ClosingWakesAWaitingReceiver) {
  auto [tx, rx] = broadcast_channel(8);
  // A named capture: clang 14 does not capture a structured binding.
  std::thread closer([&sender = tx] {
    std::this_thread::sleep_for(20ms);
    sender.close();
  });
  // The sleep makes it likely that the receiver is already waiting. If the close did not wake it,
  // the result would be timed_out after 10 s.
  EXPECT_EQ(rx.recv_until(Deadline::after(10s)).kind, Kind::closed);
  closer.join();
}

TEST(Broadcast, DeadlineEndsAWaitWithNothingToRead) {
  auto [tx, rx] = broadcast_channel(8);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_until(Deadline::after(30ms)).kind, Kind::timed_out);
  // start is taken before the deadline is made, so a wait that honours the deadline can't measure
  // under 30 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(Broadcast, WakerInterruptsAWaitAndIsNotLostWhenEarly) {
  auto [tx, rx] = broadcast_channel(8);
  auto waker = rx.waker();
  std::thread other([&] {
    std::this_thread::sleep_for(20ms);
    waker.wake();
  });
  EXPECT_EQ(rx.recv_until(Deadline::after(10s)).kind, Kind::woken);
  other.join();

  // A wake that comes before the receiver waits is kept for its next receive, once.
  waker.wake();
  ASSERT_TRUE(tx.send("after wake").ok());
  // A pending wake is reported ahead of a message that is ready, and the message stays for the
  // next receive.
  EXPECT_EQ(rx.recv().kind, Kind::woken);
  EXPECT_EQ(next_message(rx), "after wake");

  // The waker stays usable after the receiver has moved.
  auto moved = std::move(rx);
  waker.wake();
  EXPECT_EQ(moved.recv().kind, Kind::woken);
}

TEST(Broadcast, ConcurrentSendersAndReceiversLoseNothingWithinCapacity) {
  auto [tx, rx] = broadcast_channel(64);
  std::vector<BroadcastReceiver> receivers;
  receivers.push_back(std::move(rx));
  receivers.push_back(tx.subscribe());
  constexpr int kPerSender = 2000;

  std::vector<std::vector<std::string>> seen(receivers.size());
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < receivers.size(); ++r) {
    // r is captured by value because the loop changes it. Both vectors have their final size
    // before the first thread starts, and each reader writes only its own seen[r], so no lock is
    // needed.
    readers.emplace_back([&, r] {
      for (;;) {
        auto got = receivers[r].recv_until(Deadline::after(10s));
        if (got.kind != Kind::message) {
          if (got.kind == Kind::lagged) seen[r].push_back("lagged");
          if (got.kind != Kind::lagged) break;
          continue;
        }
        seen[r].push_back(got.message);
      }
    });
  }
  std::vector<std::thread> senders;
  for (int s = 0; s < 2; ++s) {
    senders.emplace_back([tx = tx, s] {
      for (int i = 0; i < kPerSender; ++i) {
        ASSERT_TRUE(tx.send(std::to_string(s) + ":" + std::to_string(i)).ok());
        // A pause after every 16th message gives the readers time to stay within the 64 places.
        if (i % 16 == 15) std::this_thread::sleep_for(100us);
      }
    });
  }
  for (auto& t : senders) t.join();
  // Must follow the senders' join, or their later sends would fail. The readers drain what is
  // held, then leave on closed.
  tx.close();
  for (auto& t : readers) t.join();

  // Each receiver saw each sender's messages in order; lag, if the machine stalled a reader, is
  // reported rather than hidden.
  for (const auto& messages : seen) {
    int expected[2] = {0, 0};
    bool lagged = false;
    for (const auto& m : messages) {
      if (m == "lagged") {
        lagged = true;
        continue;
      }
      // "1:25" gives sender 1 and number 25; this relies on a one-digit sender.
      const int s = m[0] - '0';
      const int i = std::stoi(m.substr(2));
      if (lagged) {
        // After a gap the numbers may jump ahead but must not go back. The flag stays set because
        // a gap may hit either sender's run.
        EXPECT_GE(i, expected[s]);
      } else {
        EXPECT_EQ(i, expected[s]);
      }
      expected[s] = i + 1;
    }
    if (!lagged) {
      EXPECT_EQ(messages.size(), 2u * kPerSender);
    }
  }
}

}  // namespace
}  // namespace zelvo::platform::runtime
