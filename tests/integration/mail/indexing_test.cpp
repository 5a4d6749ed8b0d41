// Account indexing against Dovecot: every mailbox's headers in one run, nothing again when nothing
// changed, new messages with their own flags, deleted ones pruned, a re-created mailbox replaced.
#include "integration/mail/mail_peer.h"
#include "mail/imap/adapter_indexing.h"
#include "mail/imap/adapter_sync.h"

namespace zelvo::mail {
namespace {

// Checks index_account_mailboxes by its returned count of newly cached messages and by the rows it
// leaves in the cache tables. Each test seeds a user of its own, and later runs within a test
// build on the state that earlier ones stored, so the order of the steps matters.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(test::numbered_message(n));
  return out;
}

class Indexing : public test::MailPeerTest {
 protected:
  // An empty string means the mailbox has no state row.
  std::string last_sync(const std::string& mailbox) {
    auto cache = MailCache::open(account_id);
    auto stmt = cache->db().prepare("SELECT last_sync FROM mailbox_state WHERE mailbox = ?1");
    stmt->bind(1, mailbox);
    return *stmt->step() ? stmt->column_text(0) : "";
  }
};

TEST_F(Indexing, EveryMailboxOnceThenOnlyWhatChanged) {
  auto a = adapter(test::own_user("indexing"));
  append(a, "INBOX", numbered(1, 120));
  append(a, "Sent", numbered(1, 30));
  create(a, "Lists/Team");

  auto first = index_account_mailboxes(a);
  ASSERT_TRUE(first.ok()) << first.error();
  // 120 from INBOX plus 30 from Sent; the empty Lists/Team adds nothing and gets no state row.
  EXPECT_EQ(*first, 150u);
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages"), 150);
  EXPECT_EQ(cache_count("SELECT count(*) FROM mailbox_state"), 2) << "INBOX and Sent only";
  EXPECT_EQ(cache_count("SELECT highest_uid FROM mailbox_state WHERE mailbox = 'Sent'"), 30);
  std::string inbox_sync = last_sync("INBOX");

  auto second = index_account_mailboxes(a);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, 0u);
  // A run that fetched nothing but still stamped the state row anew would show here.
  EXPECT_EQ(last_sync("INBOX"), inbox_sync);

  // A new message already read elsewhere, one deleted, one whose flags change.
  append(a, "INBOX", {test::numbered_message(121)}, "(\\Seen)");
  {
    // The block returns the session to the pool before the next run. These commands go past the
    // cache, as another client's would.
    auto guard = a.acquire_session();
    ASSERT_TRUE(guard.ok());
    auto& s = guard->session();
    ASSERT_TRUE(s.select("INBOX").ok());
    ASSERT_TRUE(s.run("UID STORE 5 +FLAGS (\\Deleted)").ok());
    ASSERT_TRUE(s.run("EXPUNGE").ok());
    ASSERT_TRUE(s.run("UID STORE 6 +FLAGS (\\Flagged)").ok());
  }
  auto third = index_account_mailboxes(a);
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(*third, 1u);
  // 120 + 1 new - 1 expunged is 120 again, so the total alone proves nothing; the next two checks
  // tell the messages apart.
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages WHERE mailbox = 'INBOX'"), 120);
  EXPECT_EQ(cache_count("SELECT count(*) FROM messages WHERE mailbox = 'INBOX' AND uid = 5"), 0);
  EXPECT_EQ(cache_count("SELECT flags LIKE '%Seen%' FROM messages WHERE mailbox = 'INBOX' AND "
                        "uid = 121"),
            1);
  EXPECT_EQ(cache_count("SELECT flags LIKE '%Flagged%' FROM messages WHERE mailbox = 'INBOX' AND "
                        "uid = 6"),
            0)
      << "the indexing does not refresh the flags of cached messages";
}

TEST_F(Indexing, ARecreatedMailboxIsIndexedAnew) {
  auto a = adapter(test::own_user("indexing-recreated"));
  create(a, "Box");
  append(a, "Box", numbered(1, 4));
  ASSERT_EQ(*index_account_mailboxes(a), 4u);
  // The new mailbox numbers its messages from UID 1 again, so a fetch resuming after the old
  // highest UID, 4, would find neither of them.
  remove(a, "Box");
  create(a, "Box");
  append(a, "Box", numbered(10, 11));
  auto r = index_account_mailboxes(a);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 2u);
  auto listed = list_messages(a, "Box", std::nullopt, 10);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(test::subjects_of(*listed), (std::vector<std::string>{"Message 11", "Message 10"}));
}

TEST_F(Indexing, ACheckoutThatFailsEndsTheRun) {
  auto a = adapter(test::own_user("indexing-login"), std::nullopt, "wrong password");
  auto r = index_account_mailboxes(a);
  ASSERT_FALSE(r.ok());
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(r.error().rfind("IMAP login: ", 0), 0u) << r.error();
}

}  // namespace
}  // namespace zelvo::mail
