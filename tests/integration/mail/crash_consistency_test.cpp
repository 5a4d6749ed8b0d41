// The mail cache survives a crash at any write: the first listing of a mailbox runs in a child
// process that is killed just before its first, second, third... write to the cache (until one
// run finishes). After each kill the cache passes SQLite's integrity check, and the next listing,
// made from what the killed one left, is complete and equal to what the server holds.
//
// The parent never runs the backend itself, so it has no threads of its own when it forks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "integration/mail/mail_peer.h"
#include "support/kill_vfs.h"
#include "support/mail_seeding.h"

namespace zelvo::mail {
namespace {

constexpr int kMessages = 30;

class CrashConsistency : public test::MailPeerTest {
 protected:
  // The listing of the INBOX as "uid subject" lines, or the error text.
  std::string listing(const std::string& user) {
    auto listed = adapter(user).list_messages("INBOX", std::nullopt, 50);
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

}  // namespace
}  // namespace zelvo::mail
