#include "platform/runtime/fair_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/rw_locked.h"
#include "wait_until.h"

namespace zelvo::platform::runtime {
namespace {

using test::eventually;

// Records the order in which threads got the lock.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(FairRwLock, WriterWaitingBehindReaderHoldsBackLaterReaders) {
  FairRwLock lock;
  Journal journal;
  std::atomic<bool> late_reader_in{false};

  // Both gates stay shut until the test has seen who is queued: the first reader's lock, and the
  // writer's stay inside. A reader that got in early shows in the journal's order.
  auto first_reader = std::make_optional(lock.read());
  std::promise<void> writer_gate;

  std::thread writer([&, may_leave = writer_gate.get_future()] {
    auto guard = lock.write();
    journal.add("writer in");
    may_leave.wait();
    journal.add(late_reader_in ? "late reader already in" : "writer out");
  });
  EXPECT_TRUE(eventually([&] { return lock.waiting() == 1; }));

  std::thread late_reader([&] {
    auto guard = lock.read();
    late_reader_in = true;
    journal.add("late reader in");
  });
  // A reader arriving behind a queued writer waits even though only readers hold the lock.
  EXPECT_TRUE(eventually([&] { return lock.waiting() == 2; }, std::chrono::seconds(2)));

  first_reader.reset();
  EXPECT_TRUE(eventually([&] { return !journal.entries().empty(); }));
  // The late reader is still shut out while the writer holds the lock.
  EXPECT_EQ(lock.waiting(), 1u);
  writer_gate.set_value();
  writer.join();
  late_reader.join();
  EXPECT_EQ(journal.entries(),
            (std::vector<std::string>{"writer in", "writer out", "late reader in"}));
}

TEST(FairRwLock, ReadersShareAndQueuedReadersEnterTogether) {
  FairRwLock lock;
  {
    auto a = lock.read();
    auto b = lock.read();  // a second reader with no writer queued enters at once
    EXPECT_EQ(lock.waiting(), 0u);
  }

  auto writer_guard = std::make_optional(lock.write());
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      auto guard = lock.read();
      const int now = ++inside;
      int seen = most_inside;
      while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
      }
      while (!release) std::this_thread::yield();
      --inside;
    });
  }
  ASSERT_TRUE(eventually([&] { return lock.waiting() == 3; }));
  writer_guard.reset();
  // All three queued readers are let in together once the writer leaves.
  EXPECT_TRUE(eventually([&] { return inside == 3; }));
  release = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(most_inside, 3);
}

TEST(FairRwLock, WritersAndReadersKeepArrivalOrder) {
  FairRwLock lock;
  Journal journal;
  auto holder = std::make_optional(lock.write());
  std::vector<std::thread> threads;
  // Queue w1, r1, r2, w2, r3 one after another behind the holder.
  const std::vector<std::pair<std::string, bool>> arrivals = {
      {"w1", true}, {"r1", false}, {"r2", false}, {"w2", true}, {"r3", false}};
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    const auto& [name, writer] = arrivals[i];
    threads.emplace_back([&, name = name, writer = writer] {
      if (writer) {
        auto guard = lock.write();
        journal.add(name);
      } else {
        auto guard = lock.read();
        journal.add(name);
      }
    });
    ASSERT_TRUE(eventually([&] { return lock.waiting() == i + 1; }));
  }
  holder.reset();
  for (auto& t : threads) t.join();
  auto order = journal.entries();
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], "w1");
  EXPECT_EQ(std::set<std::string>(order.begin() + 1, order.begin() + 3),
            (std::set<std::string>{"r1", "r2"}));
  EXPECT_EQ(order[3], "w2");
  EXPECT_EQ(order[4], "r3");
}

TEST(FairRwLock, ManyThreadsNeverShareWithAWriter) {
  RwLocked<std::map<int, int>> state;
  std::atomic<int> readers_inside{0};
  std::atomic<int> writers_inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if ((i + t) % 5 == 0) {
          auto map = state.write();
          if (++writers_inside != 1 || readers_inside != 0) overlap = true;
          (*map)[t] += 1;
          --writers_inside;
        } else {
          auto map = state.read();
          ++readers_inside;
          if (writers_inside != 0) overlap = true;
          (void)map->size();
          --readers_inside;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  auto map = state.read();
  int writes = 0;
  for (const auto& [key, count] : *map) writes += count;
  EXPECT_EQ(writes, 800);
}

}  // namespace
}  // namespace zelvo::platform::runtime
