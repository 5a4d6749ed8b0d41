/*
 * Runs imap_event_forwarder on the test's own thread against a broadcast channel of kEventCapacity
 * messages. The messages are sent and the sender closed beforehand, so the forwarder drains what
 * is buffered, hands it to the callback and returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "main/startup.h"

namespace zelvo::app {
namespace {

TEST(ImapEventForwarder, PassesMessagesOnInOrderUntilTheChannelCloses) {
  auto [sender, first] = platform::runtime::broadcast_channel(kEventCapacity);
  platform::runtime::BroadcastReceiver receiver = sender.subscribe();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.send("m" + std::to_string(i)).ok());
  sender.close();
  std::vector<std::string> emitted;
  imap_event_forwarder(std::move(receiver), [&](std::string m) { emitted.push_back(m); });
  EXPECT_EQ(emitted, (std::vector<std::string>{"m0", "m1", "m2"}));
}

TEST(ImapEventForwarder, ALaggingForwarderGetsTheLast64) {
  auto [sender, first] = platform::runtime::broadcast_channel(kEventCapacity);
  platform::runtime::BroadcastReceiver receiver = sender.subscribe();
  // 70 messages go into a channel that keeps 64, so "0" to "5" are dropped and "6" is the first
  // one emitted. Sending still succeeds while the receiver lags.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(sender.send(std::to_string(i)).ok());
  sender.close();
  std::vector<std::string> emitted;
  imap_event_forwarder(std::move(receiver), [&](std::string m) { emitted.push_back(m); });
  ASSERT_EQ(emitted.size(), 64u);
  EXPECT_EQ(emitted.front(), "6");
  EXPECT_EQ(emitted.back(), "69");
}

}  // namespace
}  // namespace zelvo::app
