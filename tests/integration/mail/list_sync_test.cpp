// Message-list synchronisation against Dovecot: the newest summaries from the cache, only new
// headers fetched on the next listing (checked on the wire), a re-created mailbox replacing its
// cached rows, flags refreshed, vanished messages pruned, and the answer without a cache.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include "mail/imap/adapter_detail.h"
#include "mail/imap/adapter_sync.h"

#include "integration/mail/mail_peer.h"
#include "support/own_peer.h"
#include "support/rawlog.h"
#include "support/small_disk.h"

namespace zelvo::mail {
namespace {

using test::numbered_message;
using test::uids_of;

// Drives list_messages and compares its answer with the cache tables and, in one test, with the
// server's log of what the client sent. Several tests list once to fill the cache, change the
// mailbox behind its back and list again, so the second answer depends on the state the first one
// stored. Two others take the storage away, by a file in the cache's place or by a full disk, and
// pin down what a listing then returns.
std::vector<std::string> range_of_uids(int from, int down_to) {
  std::vector<std::string> out;
  for (int uid = from; uid >= down_to; --uid) out.push_back(std::to_string(uid));
  return out;
}

// Both ends are included. Appended in this order to a fresh mailbox, message n gets UID n, which
// the UID checks rely on.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(numbered_message(n));
  return out;
}

class ListSync : public test::MailPeerTest {};

TEST_F(ListSync, FiveHundredMessagesThenOnlyTheNewOnesAreFetched) {
  // An instance of our own: its raw user's wire is logged, and nobody else uses that user.
  test::OwnPeer dovecot("dovecot", "mail-list-sync-rawlog");
  ASSERT_TRUE(dovecot.start());
  auto a = adapter(dovecot.value("USER_RAW"),
                   static_cast<uint16_t>(std::stoi(dovecot.value("IMAP_PORT"))),
                   dovecot.value("PASS_RAW"));
  append(a, "INBOX", numbered(1, 500));

  auto first = list_messages(a, "INBOX", std::nullopt, 50);
  ASSERT_TRUE(first.ok()) << first.error();
  // UIDs 500 down to 451 are the 50 asked for, newest first.
  EXPECT_EQ(uids_of(*first), range_of_uids(500, 451));
  EXPECT_EQ(first->front().subject, "Message 500");
  EXPECT_EQ(first->front().from,
            (std::vector<records::Address>{{"Sender 500", "sender500@example.com"}}));
  // The limit of 50 caps the answer, not the synchronisation: all 500 headers are stored.
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages WHERE mailbox = 'INBOX'"), 500);
  EXPECT_EQ(cache_count("SELECT highest_uid FROM mailbox_state WHERE mailbox = 'INBOX'"), 500);

  append(a, "INBOX", numbered(501, 503));
  auto second = list_messages(a, "INBOX", std::nullopt, 50);
  ASSERT_TRUE(second.ok()) << second.error();
  // Three new messages and 47 already cached ones make up the 50, from 503 down to 454.
  EXPECT_EQ(uids_of(*second), range_of_uids(503, 454));
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages WHERE mailbox = 'INBOX'"), 503);

  close_pool(account_id);  // the sessions end, so their logs are complete
  std::string wire = test::rawlog_client_wire(dovecot.value("RAWLOG_DIR"));
  EXPECT_NE(wire.find("UID FETCH 1:* (UID ENVELOPE FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS "
                      "(Content-Type)])"),
            std::string::npos)
      << wire.substr(0, 2000);
  // The second fetch starts one past the stored highest_uid: 500 + 1 = 501.
  EXPECT_NE(wire.find("UID FETCH 501:* (UID ENVELOPE"), std::string::npos);
  // The first and the last occurrence being at the same place means there is exactly one. Two
  // misses would also compare equal, but the check for the full fetch command above has ruled that
  // out.
  EXPECT_EQ(wire.find("UID FETCH 1:* (UID ENVELOPE"), wire.rfind("UID FETCH 1:* (UID ENVELOPE"))
      << "the second listing fetched no old headers";
}

TEST_F(ListSync, ARecreatedMailboxReplacesItsCachedRows) {
  auto a = adapter(test::own_user("recreated"));
  create(a, "Box");
  append(a, "Box", numbered(1, 5));
  auto before = list_messages(a, "Box", std::nullopt, 50);
  ASSERT_TRUE(before.ok()) << before.error();
  ASSERT_EQ(before->size(), 5u);
  // Opening a message stores a body row, so the test can later see that bodies go along with the
  // headers.
  ASSERT_TRUE(get_message(a, "Box", "1").ok());
  ASSERT_EQ(cache_count("SELECT count(*) FROM bodies WHERE mailbox = 'Box'"), 1);
  // Read before the mailbox is removed, because the next listing overwrites it.
  int64_t old_validity =
      cache_count("SELECT uid_validity FROM mailbox_state WHERE mailbox = 'Box'");

  remove(a, "Box");
  create(a, "Box");
  // These two take low UIDs that the cache still holds for the old messages, below its highest UID
  // of 5. Only the changed UIDVALIDITY tells the listing that the cached rows describe other
  // messages.
  append(a, "Box",
         {test::message("Subject: New one\nFrom: n@example.com"),
          test::message("Subject: New two\nFrom: n@example.com")});
  auto after = list_messages(a, "Box", std::nullopt, 50);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(test::subjects_of(*after), (std::vector<std::string>{"New two", "New one"}));
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages WHERE mailbox = 'Box'"), 2);
  // A body kept under its old UID would be shown for the new message that now has that UID.
  EXPECT_EQ(cache_count("SELECT count(*) FROM bodies WHERE mailbox = 'Box'"), 0);
  EXPECT_NE(cache_count("SELECT uid_validity FROM mailbox_state WHERE mailbox = 'Box'"),
            old_validity);
}

TEST_F(ListSync, FlagsAreRefreshedAndVanishedMessagesPruned) {
  auto a = adapter(test::own_user("flags-prune"));
  append(a, "INBOX", numbered(1, 4));
  auto first = list_messages(a, "INBOX", std::nullopt, 10);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_THAT(first->front().flags, ::testing::Not(::testing::Contains("Flagged")));
  {
    // The guard's scope ends before the second listing, which gives the session back to the pool.
    auto guard = a.acquire_session();
    ASSERT_TRUE(guard.ok());
    auto& s = guard->session();
    ASSERT_TRUE(s.select("INBOX").ok());
    ASSERT_TRUE(s.run("UID STORE 4 +FLAGS (\\Seen \\Flagged)").ok());
    // EXPUNGE removes just what is marked \Deleted, here UID 2. The other UIDs do not shift, so 4,
    // 3 and 1 remain.
    ASSERT_TRUE(s.run("UID STORE 2 +FLAGS (\\Deleted)").ok());
    ASSERT_TRUE(s.run("EXPUNGE").ok());
  }
  auto second = list_messages(a, "INBOX", std::nullopt, 10);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(uids_of(*second), (std::vector<std::string>{"4", "3", "1"}));
  // Flags are reported without their backslash. A superset is enough, since the server may add
  // flags of its own.
  EXPECT_THAT(second->front().flags, ::testing::IsSupersetOf({"Seen", "Flagged"}));
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages"), 3);
}

TEST_F(ListSync, WithoutStateSinceUidSetsWhereTheFetchStarts) {
  auto a = adapter(test::own_user("since"));
  append(a, "INBOX", numbered(1, 5));
  auto r = list_messages(a, "INBOX", std::string("3"), 10);
  ASSERT_TRUE(r.ok()) << r.error();
  // The given UID is exclusive: after "3" come 4 and 5, answered newest first.
  EXPECT_EQ(uids_of(*r), (std::vector<std::string>{"5", "4"}));
  // A limit of 0 is a valid request with an empty answer, not an error.
  auto limited = list_messages(a, "INBOX", std::nullopt, 0);
  ASSERT_TRUE(limited.ok());
  EXPECT_TRUE(limited->empty());
}

TEST_F(ListSync, WithoutACacheTheNewestFetchedHeadersAreAnswered) {
  auto a = adapter(test::own_user("no-cache"));
  append(a, "INBOX", numbered(1, 7));
  // The parent directory has to exist, since ofstream creates the file but no directories. The
  // file then occupies the path where the cache directory would go.
  std::filesystem::create_directories(root_ + "/zelvo");
  std::ofstream(cache_dir()) << "a file where the cache directory should be";
  // With nothing stored between rounds, the second listing must fetch afresh and still give the
  // same answer.
  for (int round = 0; round < 2; ++round) {
    auto r = list_messages(a, "INBOX", std::nullopt, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(uids_of(*r), (std::vector<std::string>{"7", "6", "5"}));
    EXPECT_EQ(r->front().subject, "Message 7");
  }
}

TEST_F(ListSync, AFullDiskFailsTheFirstListingAndStoresNoStateWithoutItsRows) {
  test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Set before the test opens the cache, so that the cache is created on the small disk.
  setenv("XDG_DATA_HOME", disk.path().c_str(), 1);
  auto a = adapter(test::own_user("full-disk"));
  append(a, "INBOX", numbered(1, 300));
  // A connection held open keeps the cache's WAL and shared-memory files in place, as the
  // program's other users of the cache do; only the listing's own writes meet the full disk.
  auto held = MailCache::open(account_id);
  ASSERT_TRUE(held.has_value());
  // Filled only once the mailbox is seeded and the cache exists, so that the failure falls on the
  // listing's writes.
  disk.fill();

  auto full = list_messages(a, "INBOX", std::nullopt, 50);
  ASSERT_FALSE(full.ok()) << "a listing that stored nothing answered " << full->size();
  EXPECT_THAT(full.error(), ::testing::StartsWith("mail cache: "));

  disk.release();
  // A state row saying that UIDs up to 300 are cached, without their rows, would make the next
  // listing skip those headers. State and rows must therefore fail together.
  EXPECT_EQ(cache_count("SELECT count(*) FROM mailbox_state"), 0) << "no state without its rows";
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages"), 0);
  auto again = list_messages(a, "INBOX", std::nullopt, 50);
  ASSERT_TRUE(again.ok()) << again.error();
  // After the failure the listing starts from nothing again: 300 down to 251 are returned and all
  // 300 are stored.
  EXPECT_EQ(uids_of(*again), range_of_uids(300, 251));
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages"), 300);
}

TEST_F(ListSync, AMailboxThatDoesNotExistIsTheServersNo) {
  auto a = adapter(test::own_user("missing"));
  auto r = list_messages(a, "Nowhere", std::nullopt, 10);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("no response: ", 0), 0u) << r.error();
  // CR LF would end the IMAP command line early, so such a name is refused with an error of its
  // own kind, distinct from the server's NO.
  auto bad = list_messages(a, "Bad\r\nName", std::nullopt, 10);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("validate: ", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace zelvo::mail
