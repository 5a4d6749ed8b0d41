// The mail cache file: opening, column encodings, the row statements, clearing and the one-shot
// tasks, and the staged writes of a synchronisation.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "mail/cache/mail_cache.h"
#include "mail/cache/sync.h"
#include "unit/mail/cache_env.h"

namespace zelvo::mail {
namespace {

using records::Address;
using records::MessageSummary;

// The header most cache tests start from. The second recipient has no display name, so comparing
// the address list after a read-back covers an address with a name and one without.
MessageSummary summary(std::string uid, std::string subject = "s") {
  MessageSummary s;
  s.uid = std::move(uid);
  s.mailbox = "INBOX";
  s.subject = std::move(subject);
  s.from = {Address{"Ann", "ann@example.com"}};
  s.to = {Address{"Bob", "bob@example.com"}, Address{"", "carl@example.com"}};
  s.date = "Mon, 7 Oct 2024 10:00:00 +0200";
  s.flags = {"Seen"};
  s.size = 1234;
  return s;
}

// Reduces a list to its UIDs in the order given, so that one comparison checks both which rows
// came back and how they were sorted.
std::vector<std::string> uids_of(const std::vector<MessageSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.uid);
  return out;
}

// Runs a query on the cache's own connection and returns column 0 of the first row. The query must
// yield a row, which count(*) does even over an empty table, and that column must hold an integer.
int64_t count(MailCache& cache, const std::string& sql) {
  auto stmt = cache.db().prepare(sql);
  EXPECT_TRUE(stmt.ok());
  auto row = stmt->step();
  EXPECT_TRUE(row.ok() && *row);
  return stmt->column_int(0);
}

// Tests get an open cache from this fixture, while the functions ending in _task take the account
// id instead. Both work on the same account, so what a test writes through the open cache must be
// visible to a task, and the other way round.
class MailCacheTest : public test::CacheDirTest {
 protected:
  // The optional ends with this function, so the cache is moved out of it to the caller.
  MailCache open() {
    auto cache = MailCache::open(kAccount);
    EXPECT_TRUE(cache.has_value());
    return std::move(*cache);
  }
};

// A UID is an unsigned 32-bit number, so 4294967295 is the last one accepted. The next number,
// 4294967296, must be refused and not wrap round to 0. One leading plus is allowed, but only with
// digits after it.
TEST(ParseUidKey, DecimalUpToTheLargestUid) {
  EXPECT_EQ(parse_uid_key("42"), 42u);
  EXPECT_EQ(parse_uid_key("+7"), 7u);
  EXPECT_EQ(parse_uid_key("4294967295"), 4294967295u);
  for (const char* bad : {"", "+", "-1", " 1", "1a", "4294967296", "0x10"}) {
    EXPECT_FALSE(parse_uid_key(bad).has_value()) << bad;
  }
}

// Empty text means no flags, not one empty flag. Elsewhere empty pieces are kept: "a,,b," has
// three commas and so gives four entries, the second and the last of them empty.
TEST(FlagsText, JoinsAndSplitsAtEveryComma) {
  EXPECT_EQ(flags_text({"Seen", "Answered"}), "Seen,Answered");
  EXPECT_EQ(flags_text({}), "");
  EXPECT_EQ(flags_from_text("Seen,Answered"), (std::vector<std::string>{"Seen", "Answered"}));
  EXPECT_EQ(flags_from_text(""), std::vector<std::string>{});
  EXPECT_EQ(flags_from_text("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
}

// The backslash marks the next character of a LIKE pattern as literal. A backslash in the name
// must therefore be doubled, or it would be taken as the mark for whatever follows it.
TEST(EscapeLike, EscapesTheEscapeCharacterToo) {
  EXPECT_EQ(escape_like("50%"), "50\\%");
  EXPECT_EQ(escape_like("a_b"), "a\\_b");
  EXPECT_EQ(escape_like("a\\b"), "a\\\\b");
}

TEST_F(MailCacheTest, OpenCreatesAPrivateDirectoryAndTheThreeTables) {
  auto cache = open();
  struct stat st {};
  ASSERT_EQ(::stat(cache_dir().c_str(), &st), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits: full access
  // for the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(cache_dir() + "/" + kAccount + ".db"));
  EXPECT_EQ(count(cache,
                  "SELECT count(*) FROM sqlite_master WHERE name IN "
                  "('messages', 'mailbox_state', 'bodies')"),
            3);
  auto mode = cache.db().prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.ok());
  ASSERT_TRUE(*mode->step());
  EXPECT_EQ(mode->column_text(0), "wal");
}

// The account id becomes the name of the database file, so an id with path steps in it, or an
// empty one, must not get as far as a cache. The second half blocks the directory itself and
// checks that the tasks cope without a cache.
TEST_F(MailCacheTest, NoCacheForAnAccountIdThatIsNoUuidOrAnUnusableDirectory) {
  EXPECT_FALSE(MailCache::open("../../etc/passwd").has_value());
  EXPECT_FALSE(MailCache::open("").has_value());
  // Only the parent directory is made, because a stream cannot create one. The cache directory's
  // own path then becomes a plain file, and no directory can be created there.
  std::filesystem::create_directories(root_ + "/zelvo");
  std::ofstream(cache_dir()) << "a file where the directory should be";
  EXPECT_FALSE(MailCache::open(kAccount).has_value());
  // The tasks then do nothing and answer nothing.
  EXPECT_FALSE(load_cached_message_task(kAccount, "INBOX", 1).has_value());
  // This task returns a plain state and not an optional, so a missing cache shows as highest UID
  // 0.
  EXPECT_EQ(read_mailbox_state_task(kAccount, "INBOX").highest_uid, 0u);
  // There is nothing to compare here: the call passes by returning normally although there is no
  // cache to store into.
  store_body_task(kAccount, "INBOX", 1, "t", "h", {});
}

// SQLite can open such a file without complaint and looks at its header only on first access. The
// failure therefore comes with the first statement, and open must report that as no cache too.
TEST_F(MailCacheTest, NoCacheWhenItsTablesCannotBeMade) {
  std::filesystem::create_directories(cache_dir());
  std::ofstream(cache_dir() + "/" + kAccount + ".db") << "not a database, not at all";
  EXPECT_FALSE(MailCache::open(kAccount).has_value());
}

// The rows go in with ascending UIDs and must come out with the highest first. Each odd summary
// checks one encoding: no sender, no flags, and a UID that is not a number.
TEST_F(MailCacheTest, SummariesReadBackNewestFirstWithTheColumnEncodings) {
  auto cache = open();
  MessageSummary no_from = summary("3");
  no_from.from.clear();
  no_from.flags = {"Seen", "Answered"};
  MessageSummary no_flags = summary("2");
  no_flags.flags.clear();
  no_flags.has_attachments = true;
  // "12a" does not parse as a UID. The row is still written, under UID 0, and so comes last in the
  // list.
  MessageSummary bad_uid = summary("12a");
  cache.upsert_summaries("INBOX", {summary("1"), no_flags, no_from, bad_uid});
  // UID 9 would head the list if the read did not filter by mailbox.
  cache.upsert_summaries("Other", {summary("9")});

  auto newest = cache.read_newest("INBOX", 10);
  ASSERT_EQ(uids_of(newest), (std::vector<std::string>{"3", "2", "1", "0"}));
  // An empty sender list does not survive the round trip: it comes back as one address with an
  // empty name and an empty email.
  EXPECT_EQ(newest[0].from, (std::vector<Address>{Address{"", ""}}));
  EXPECT_EQ(newest[0].flags, (std::vector<std::string>{"Seen", "Answered"}));
  EXPECT_TRUE(newest[1].flags.empty());
  EXPECT_TRUE(newest[1].has_attachments);
  EXPECT_FALSE(newest[2].has_attachments);
  EXPECT_EQ(newest[2].to, summary("1").to);
  EXPECT_EQ(newest[2].size, 1234u);
  EXPECT_EQ(newest[2].mailbox, "INBOX");
  EXPECT_EQ(newest[2].date, summary("1").date);
  EXPECT_EQ(uids_of(cache.read_newest("INBOX", 2)), (std::vector<std::string>{"3", "2"}));
  // A limit of 0 means no rows, not an unlimited read.
  EXPECT_TRUE(cache.read_newest("INBOX", 0).empty());
}

// Raw SQL puts values into the table that upsert_summaries would not write. SQLite keeps 'x' as
// text even in an integer column, and 4294967296 fits its 64-bit integers but not a 32-bit UID.
// Three of the four rows are skipped for their UID; the row with UID 5 stays, with defaults for
// its NULL and malformed columns.
TEST_F(MailCacheTest, UnreadableColumnsTakeDefaultsAndAnUnreadableUidSkipsTheRow) {
  auto cache = open();
  ASSERT_TRUE(cache.db()
                  .exec("INSERT INTO messages (mailbox, uid, subject, to_json, flags, size) VALUES "
                        "('INBOX', 5, NULL, 'not json', NULL, NULL), "
                        "('INBOX', 'x', 'text uid', '[]', '', 1), "
                        "('INBOX', -1, 'negative', '[]', '', 1), "
                        "('INBOX', 4294967296, 'too big', '[]', '', 1)")
                  .ok());
  auto rows = cache.read_newest("INBOX", 10);
  ASSERT_EQ(uids_of(rows), std::vector<std::string>{"5"});
  EXPECT_EQ(rows[0].subject, "");
  EXPECT_TRUE(rows[0].to.empty());
  EXPECT_TRUE(rows[0].flags.empty());
  EXPECT_EQ(rows[0].size, 0u);
}

// 4000000000 is above 2147483647, the largest signed 32-bit number, so the round trip fails if the
// value passes through a signed int on its way.
TEST_F(MailCacheTest, MailboxStateRoundTripAndUnreadableStates) {
  auto cache = open();
  EXPECT_FALSE(cache.read_mailbox_state("INBOX").has_value());
  cache.write_mailbox_state("INBOX", 4000000000u, 42);
  auto state = cache.read_mailbox_state("INBOX");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->uid_validity, 4000000000u);
  EXPECT_EQ(state->highest_uid, 42u);
  EXPECT_EQ(state->highest_modseq, 0u);
  EXPECT_EQ(read_mailbox_state_task(kAccount, "INBOX").highest_uid, 42u);
  // The columns are mailbox, UID validity, highest UID, highest modseq and last sync. An
  // unreadable UID validity makes the whole state count as absent, while an unreadable modseq is
  // read as 0 and the rest of the row stays usable.
  ASSERT_TRUE(cache.db()
                  .exec("INSERT INTO mailbox_state VALUES ('Neg', -1, 1, 0, NULL), "
                        "('Text', 'x', 1, 0, NULL), ('Mod', 1, 2, 'x', NULL)")
                  .ok());
  EXPECT_FALSE(cache.read_mailbox_state("Neg").has_value());
  EXPECT_FALSE(cache.read_mailbox_state("Text").has_value());
  ASSERT_TRUE(cache.read_mailbox_state("Mod").has_value());
  EXPECT_EQ(cache.read_mailbox_state("Mod")->highest_modseq, 0u);
}

// Pruning starts from the message rows: body 2 goes with its message, but body 7 has no message
// row and stays, although the server list lacks 7 as well.
TEST_F(MailCacheTest, PruneWithNoServerUidsRemovesMessagesAndTheirBodiesOnly) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1"), summary("2"), summary("3")});
  cache.store_body("INBOX", 2, "t", "h", {});
  cache.store_body("INBOX", 7, "orphan", "", {});
  cache.write_mailbox_state("INBOX", 1, 3);
  cache.prune_vanished("INBOX", {3});
  EXPECT_EQ(uids_of(cache.read_newest("INBOX", 10)), std::vector<std::string>{"3"});
  EXPECT_EQ(count(cache, "SELECT count(*) FROM bodies WHERE uid = 2"), 0);
  // An empty list says that the server has no messages left, so every message row of the mailbox
  // goes. The state row is not touched.
  cache.prune_vanished("INBOX", {});
  EXPECT_TRUE(cache.read_newest("INBOX", 10).empty());
  EXPECT_TRUE(cache.read_mailbox_state("INBOX").has_value());
  EXPECT_EQ(count(cache, "SELECT count(*) FROM bodies WHERE uid = 7"), 1);
}

// A stored body alone is not enough for an answer, since the subject, addresses and flags come
// from the message row. Storing the body first and the summary second shows that the order does
// not matter once both exist.
TEST_F(MailCacheTest, BodiesAreServedOnlyWithTheirMessageRow) {
  auto cache = open();
  // The two attachments differ in content id and inline flag, so the comparison below covers a
  // missing and a present value of each.
  records::AttachmentInfo pdf{"2",          "a.pdf", "application/pdf", 5,
                              std::nullopt, false,   std::nullopt};
  records::AttachmentInfo img{"3", "img1", "image/png", 9, "img1", true, std::nullopt};
  cache.store_body("INBOX", 1, "text", "<p>html</p>", {pdf, img});
  EXPECT_FALSE(load_cached_message_task(kAccount, "INBOX", 1).has_value());
  cache.upsert_summaries("INBOX", {summary("1", "Subject")});
  auto d = load_cached_message_task(kAccount, "INBOX", 1);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->uid, "1");
  EXPECT_EQ(d->mailbox, "INBOX");
  EXPECT_EQ(d->subject, "Subject");
  EXPECT_EQ(d->from, summary("1").from);
  EXPECT_EQ(d->to, summary("1").to);
  EXPECT_EQ(d->flags, std::vector<std::string>{"Seen"});
  EXPECT_EQ(d->text_body, "text");
  EXPECT_EQ(d->html_body, "<p>html</p>");
  EXPECT_EQ(d->attachments, (std::vector<records::AttachmentInfo>{pdf, img}));
  EXPECT_TRUE(d->bcc.empty());
  EXPECT_TRUE(d->headers.empty());

  // Changing the flags leaves the stored body in place, so read_message still finds the message.
  // Deleting the row takes the body with it.
  cache.update_flags("INBOX", 1, {"Seen", "Flagged"});
  EXPECT_EQ(cache.read_message("INBOX", 1)->flags, (std::vector<std::string>{"Seen", "Flagged"}));
  delete_message_rows_task(kAccount, "INBOX", {1});
  EXPECT_FALSE(cache.read_message("INBOX", 1).has_value());
  EXPECT_EQ(count(cache, "SELECT count(*) FROM bodies"), 0);
}

// Descendants are recognised after "/" and after ".", and without regard to ASCII case, so
// "projects/x" goes with "Projects". "ProjectsX" has no delimiter after the name and stays. Of
// nine mailboxes six are removed, which leaves three rows in each table.
TEST_F(MailCacheTest, TreeClearTakesTheMailboxAndItsDescendantsOnly) {
  auto cache = open();
  const std::vector<std::string> names = {"Projects",   "Projects/2024", "Projects.old",
                                          "projects/x", "ProjectsX",     "axb/c",
                                          "a_b",        "a\\b/x",        "ab/x"};
  for (const auto& name : names) {
    cache.upsert_summaries(name, {summary("1")});
    cache.store_body(name, 1, "t", "", {});
    cache.write_mailbox_state(name, 1, 1);
  }
  delete_mailbox_tree_task(kAccount, "Projects");
  // An unescaped "_" in a LIKE pattern matches any one character, so this call would then take
  // "axb/c" too.
  delete_mailbox_tree_task(kAccount, "a_b");
  // An unescaped backslash would make the pattern read as "ab/", so that "ab/x" would be lost and
  // the real child "a\b/x" would stay.
  delete_mailbox_tree_task(kAccount, "a\\b");
  std::vector<std::string> left;
  auto stmt = cache.db().prepare("SELECT mailbox FROM messages ORDER BY mailbox");
  while (*stmt->step()) left.push_back(stmt->column_text(0));
  EXPECT_EQ(left, (std::vector<std::string>{"ProjectsX", "ab/x", "axb/c"}));
  EXPECT_EQ(count(cache, "SELECT count(*) FROM bodies"), 3);
  EXPECT_EQ(count(cache, "SELECT count(*) FROM mailbox_state"), 3);
}

// Unlike the tree clear, this removes exactly one mailbox, so "INBOX/Sub" keeps its row. The state
// row has to go together with the messages, since its highest UID would otherwise speak of headers
// that are no longer cached.
TEST_F(MailCacheTest, ClearMailboxRemovesRowsBodiesAndState) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1")});
  cache.upsert_summaries("INBOX/Sub", {summary("1")});
  cache.store_body("INBOX", 1, "t", "", {});
  cache.write_mailbox_state("INBOX", 1, 1);
  clear_mailbox_task(kAccount, "INBOX");
  EXPECT_TRUE(cache.read_newest("INBOX", 10).empty());
  EXPECT_FALSE(cache.read_mailbox_state("INBOX").has_value());
  EXPECT_EQ(count(cache, "SELECT count(*) FROM bodies"), 0);
  EXPECT_EQ(cache.read_newest("INBOX/Sub", 10).size(), 1u);
}

TEST_F(MailCacheTest, StagedHeadersReachTheCacheOnlyThroughTheCommit) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1"), summary("2")});
  cache.write_mailbox_state("INBOX", 7, 2);
  {
    HeaderStaging staging(cache);
    staging.add(summary("3"));
    EXPECT_EQ(staging.count(), 1u);
    // An attempt that failed: nothing of it stays.
  }
  EXPECT_EQ(uids_of(cache.read_newest("INBOX", 10)), (std::vector<std::string>{"2", "1"}));

  HeaderStaging staging(cache);
  staging.add(summary("99"));
  // UID 99 must leave no trace, not even in the highest UID, which ends at 4.
  staging.restart();  // a second attempt starts over
  staging.add(summary("3", "three"));
  staging.add(summary("4"));
  staging.set_flags(4, "Flagged");
  SyncOutcome outcome;
  outcome.mailbox = "INBOX";
  outcome.uid_validity = 7;
  outcome.uid_floor = 2;
  // UID 50 is neither cached nor staged, and flags alone must not create a row for it. UIDs 3 and
  // 4 have just been staged, so their rows arrive in the same commit.
  outcome.flags = {{1, ""}, {2, "Seen"}, {3, "Seen"}, {4, "Flagged"}, {50, "Seen"}};
  outcome.server_uids = std::vector<uint32_t>{4, 3, 2};
  ASSERT_TRUE(commit_sync(cache, staging, outcome).ok());

  auto rows = cache.read_newest("INBOX", 10);
  ASSERT_EQ(uids_of(rows), (std::vector<std::string>{"4", "3", "2"}));  // 1 pruned
  EXPECT_EQ(rows[0].flags, std::vector<std::string>{"Flagged"});
  EXPECT_EQ(rows[1].subject, "three");
  EXPECT_EQ(cache.read_mailbox_state("INBOX")->highest_uid, 4u);
}

// The text 'then' is a marker in the last sync column: had the commit rewritten the state row, it
// would be gone. The flag change of UID 1 must arrive all the same.
TEST_F(MailCacheTest, ACommitWithoutNewHeadersLeavesTheStateRowAlone) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1"), summary("2")});
  ASSERT_TRUE(cache.db().exec("INSERT INTO mailbox_state VALUES ('INBOX', 7, 2, 0, 'then')").ok());
  HeaderStaging staging(cache);
  SyncOutcome outcome;
  outcome.mailbox = "INBOX";
  outcome.uid_validity = 7;
  outcome.uid_floor = 2;
  outcome.flags = {{1, "Seen,Flagged"}, {2, "Seen"}};
  ASSERT_TRUE(commit_sync(cache, staging, outcome).ok());
  auto stmt = cache.db().prepare("SELECT last_sync FROM mailbox_state WHERE mailbox = 'INBOX'");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->column_text(0), "then");
  EXPECT_EQ(cache.read_newest("INBOX", 10)[1].flags, (std::vector<std::string>{"Seen", "Flagged"}));
  EXPECT_EQ(cache.read_newest("INBOX", 10).size(), 2u) << "no server UIDs: no pruning";
}

// Once the UID validity changes, an old UID may stand for another message. UID 1 is still on the
// server's list, so pruning would keep its old body; only clearing first removes it. The highest
// UID falls from 5 to 1 for the same reason.
TEST_F(MailCacheTest, AChangedUidValidityReplacesEveryRowOfTheMailbox) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1", "old"), summary("5", "old")});
  cache.store_body("INBOX", 1, "old body", "", {});
  cache.write_mailbox_state("INBOX", 7, 5);
  HeaderStaging staging(cache);
  staging.add(summary("1", "new"));
  SyncOutcome outcome;
  outcome.mailbox = "INBOX";
  outcome.clear_first = true;
  outcome.uid_validity = 8;
  outcome.server_uids = std::vector<uint32_t>{1};
  ASSERT_TRUE(commit_sync(cache, staging, outcome).ok());
  auto rows = cache.read_newest("INBOX", 10);
  ASSERT_EQ(uids_of(rows), std::vector<std::string>{"1"});
  EXPECT_EQ(rows[0].subject, "new");
  EXPECT_FALSE(cache.read_message("INBOX", 1).has_value()) << "the old body went too";
  EXPECT_EQ(cache.read_mailbox_state("INBOX")->uid_validity, 8u);
  EXPECT_EQ(cache.read_mailbox_state("INBOX")->highest_uid, 1u);
}

// The commit must be all or nothing. A state row without its messages would claim a highest UID
// whose headers are not in the cache.
TEST_F(MailCacheTest, ASyncThatCannotBeWrittenIsAnErrorAndLeavesNoStateWithoutRows) {
  auto cache = open();
  cache.upsert_summaries("INBOX", {summary("1")});
  // The file may not grow beyond its present pages: the cache is as full as a full disk.
  ASSERT_TRUE(cache.db()
                  .exec("PRAGMA main.max_page_count = " +
                        std::to_string(count(cache, "PRAGMA main.page_count")))
                  .ok());
  HeaderStaging staging(cache);
  // 399 headers with subjects of 200 characters come to about 80 KB of subject text alone, far
  // more than the free space in the present pages.
  for (int uid = 2; uid <= 400; ++uid) {
    staging.add(summary(std::to_string(uid), std::string(200, 's')));
  }
  SyncOutcome outcome;
  outcome.mailbox = "Archive";
  outcome.uid_validity = 7;
  outcome.server_uids = std::vector<uint32_t>{};
  auto written = commit_sync(cache, staging, outcome);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "mail cache: database or disk is full");
  EXPECT_EQ(count(cache, "SELECT count(*) FROM mailbox_state"), 0);
  EXPECT_EQ(count(cache, "SELECT count(*) FROM messages WHERE mailbox = 'Archive'"), 0);
  EXPECT_EQ(count(cache, "SELECT count(*) FROM messages WHERE mailbox = 'INBOX'"), 1);
}

}  // namespace
}  // namespace zelvo::mail
