// The mail cache survives a crash at any write: the first listing of a mailbox, and an indexing
// run over every mailbox of the account (what start-up and a new account do), run in a child
// process that is killed just before its first, second, third... write to the cache (until one
// run finishes). After each kill the cache passes SQLite's integrity check, and the next listing,
// made from what the killed one left, is complete and equal to what the server holds. Opening a
// cache of the first layout, which migrates it, is killed the same way.
//
// The parent never runs the backend itself, so it has no threads of its own when it forks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "integration/mail/mail_peer.h"
#include "mail/cache/mail_cache.h"
#include "mail/cache/search.h"
#include "mail/imap/adapter_indexing.h"
#include "support/first_cache_layout.h"
#include "support/kill_vfs.h"
#include "support/mail_seeding.h"

namespace zelvo::mail {
namespace {

constexpr int kMessages = 30;
constexpr const char* kCacheAccount = "6f1c2b3a-9d8e-4f7a-8b6c-5d4e3f2a1b0c";

class CrashConsistency : public test::MailPeerTest {
 protected:
  // The listing of `mailbox` as "uid subject" lines, or the error text.
  std::string listing(const std::string& user, const std::string& mailbox = "INBOX") {
    auto listed = adapter(user).list_messages(mailbox, std::nullopt, 50);
    close_pool(account_id);
    if (!listed.ok()) return "error: " + listed.error();
    std::string out;
    for (const auto& m : *listed) out += m.uid + " " + m.subject + "\n";
    return out;
  }

  std::string cache_file() const { return cache_dir() + "/" + account_id + ".db"; }

  void forget_cache() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::remove((cache_file() + suffix).c_str());
    }
  }
};

TEST_F(CrashConsistency, AMigrationKilledAtAnyWriteLeavesTheFirstLayoutOrTheNewOne) {
  // What a search finds in a cache of the first layout: the folded columns are made when it is
  // opened, so a kill at any write of that leaves it either untouched or migrated whole.
  auto search = []() -> std::string {
    auto cache = MailCache::open(kCacheAccount);
    if (!cache) return "no cache";
    auto hits = search_cache(*cache, "straße", std::string("subject"), "INBOX");
    if (!hits.ok()) return "error: " + hits.error();
    return std::to_string(hits->size()) + " found";
  };
  auto layout = [&](const std::string& file) {
    auto db = platform::sqlite::Database::open(file);
    auto stmt = db->prepare("SELECT count(*) FROM pragma_table_info('messages')");
    if (!stmt.ok()) return int64_t{-1};
    auto row = stmt->step();
    if (!row.ok() || !*row) return int64_t{-1};
    return stmt->column_int(0);
  };
  int kills = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 1000) << "the migration never finished";
    const std::string file = cache_dir() + "/" + kCacheAccount + ".db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::remove((file + suffix).c_str());
    }
    std::filesystem::create_directories(cache_dir());
    {
      auto old = platform::sqlite::Database::open(file);
      ASSERT_TRUE(old.ok());
      std::string rows;
      for (int n = 1; n <= 40; ++n) {
        rows += "INSERT INTO messages VALUES ('INBOX', " + std::to_string(n) + ", '" +
                (n % 2 ? "STRASSE " : "Weg ") + std::to_string(n) +
                "', 'Jürgen', 'j@x', '[]', '[]', 'Mon, 1 Mar 2021 09:00:00 +0000', '', 1, 0, '');";
      }
      ASSERT_TRUE(
          old->exec(std::string("PRAGMA journal_mode=WAL;") + test::kFirstCacheLayout + rows).ok());
    }
    test::ChildEnd run = test::in_child([&]() -> std::string {
      test::kill_at_write(nth);
      return MailCache::open(kCacheAccount) ? "opened" : "no cache";
    });
    const int64_t columns = layout(file);
    if (!run.killed) {
      ASSERT_EQ(run.output, "opened");
      EXPECT_EQ(columns, 18);
      break;
    }
    ++kills;
    EXPECT_EQ(test::integrity_of(file), "ok") << "killed before write " << nth;
    EXPECT_TRUE(columns == 12 || columns == 18) << "killed before write " << nth << ": " << columns;
    EXPECT_EQ(test::in_child(search).output, "20 found") << "after the kill before write " << nth;
  }
  EXPECT_GT(kills, 2);
}

TEST_F(CrashConsistency, AFirstListingKilledAtAnyWriteLeavesASoundCacheAndTheNextListingWhole) {
  const std::string user = test::own_user("crash-first-listing");
  {
    auto seed = test::open_session(test::dovecot_params(user, test::dovecot_port()));
    ASSERT_NE(seed, nullptr);
    std::vector<std::string> messages;
    for (int n = 1; n <= kMessages; ++n) messages.push_back(test::numbered_message(n));
    ASSERT_TRUE(test::append_together(*seed, "INBOX", messages).ok());
  }
  std::string server;
  for (int n = kMessages; n >= 1; --n) {
    server += std::to_string(n) + " Message " + std::to_string(n) + "\n";
  }

  int kills = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 5000) << "the listing never finished";
    forget_cache();
    test::ChildEnd first = test::in_child([&] {
      test::kill_at_write(nth);
      return listing(user);
    });
    if (!first.killed) {
      // This run made fewer writes than nth: every write has had its kill.
      ASSERT_EQ(first.exit_code, 0);
      EXPECT_EQ(first.output, server);
      break;
    }
    ++kills;
    if (std::ifstream(cache_file()).good()) {
      EXPECT_EQ(test::integrity_of(cache_file()), "ok") << "killed before write " << nth;
    }
    test::ChildEnd next = test::in_child([&] { return listing(user); });
    ASSERT_EQ(next.exit_code, 0) << "after the kill before write " << nth;
    EXPECT_EQ(next.output, server) << "after the kill before write " << nth;
    EXPECT_EQ(test::integrity_of(cache_file()), "ok") << "after the kill before write " << nth;
  }
  EXPECT_GT(kills, 3);
}

TEST_F(CrashConsistency, AnIndexingRunKilledAtAnyWriteLeavesASoundCacheAndTheNextListingsWhole) {
  const std::string user = test::own_user("crash-indexing");
  // Three mailboxes with mail (beside the server's empty special ones), so that kills fall before,
  // inside and between the mailboxes' commits.
  const std::vector<std::pair<std::string, int>> mailboxes = {
      {"INBOX", 12}, {"Archive", 5}, {"Archive/2024", 3}};
  std::vector<std::string> server;
  {
    auto seed = test::open_session(test::dovecot_params(user, test::dovecot_port()));
    ASSERT_NE(seed, nullptr);
    for (const auto& [mailbox, count] : mailboxes) {
      if (mailbox != "INBOX") {
        ASSERT_TRUE(seed->create(mailbox).ok()) << mailbox;
      }
      std::vector<std::string> messages;
      std::string listed;
      for (int n = 1; n <= count; ++n) messages.push_back(test::numbered_message(n));
      for (int n = count; n >= 1; --n) {
        listed += std::to_string(n) + " Message " + std::to_string(n) + "\n";
      }
      ASSERT_TRUE(test::append_together(*seed, mailbox, messages).ok()) << mailbox;
      server.push_back(listed);
    }
  }
  auto index_run = [&]() -> std::string {
    auto indexed = index_account_mailboxes(adapter(user));
    close_pool(account_id);
    return indexed.ok() ? std::to_string(*indexed) : "error: " + indexed.error();
  };

  int kills = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 5000) << "the indexing never finished";
    forget_cache();
    test::ChildEnd run = test::in_child([&] {
      test::kill_at_write(nth);
      return index_run();
    });
    if (!run.killed) {
      // This run made fewer writes than nth: every write has had its kill.
      ASSERT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.output, "20");
      break;
    }
    ++kills;
    if (std::ifstream(cache_file()).good()) {
      EXPECT_EQ(test::integrity_of(cache_file()), "ok") << "killed before write " << nth;
    }
    for (size_t i = 0; i < mailboxes.size(); ++i) {
      const std::string& mailbox = mailboxes[i].first;
      test::ChildEnd next = test::in_child([&] { return listing(user, mailbox); });
      ASSERT_EQ(next.exit_code, 0) << mailbox << " after the kill before write " << nth;
      EXPECT_EQ(next.output, server[i]) << mailbox << " after the kill before write " << nth;
    }
    EXPECT_EQ(test::integrity_of(cache_file()), "ok") << "after the kill before write " << nth;
  }
  EXPECT_GT(kills, 3);
}

}  // namespace
}  // namespace zelvo::mail
