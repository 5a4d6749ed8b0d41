// Flags, copy, move and delete through the trash against the real Dovecot, with the account's
// cache following.
#include <gtest/gtest.h>

#include "mail/imap/adapter_append.h"
#include "mail/imap/adapter_flags.h"
#include "support/mail_account.h"

namespace zelvo::test {
namespace {

using mail::copy_messages_batch;
using mail::delete_message;
using mail::delete_messages_batch;
using mail::move_message;
using mail::move_messages_batch;
using mail::set_flags;
using mail::set_flags_batch;
using Flags = std::vector<std::string>;

class WriteOps : public MailAccount {};

// Setting flags replaces the whole set instead of adding to it. Each step starts from a message
// that has other flags, so that leftovers would show.
TEST_F(WriteOps, FlagsAreReplacedWhole) {
  auto a = adapter();
  uint32_t uid = seed("INBOX", "flags", "(\\Seen $Label1)");
  ASSERT_TRUE(set_flags(a, "INBOX", text_of(uid), {"Flagged", "seen"}).ok());
  EXPECT_EQ(flags_of("INBOX", uid), (Flags{"\\Flagged", "seen"}))
      << "the lower-case seen is a keyword, and \\Seen and $Label1 are gone";
  // An empty list is a valid request here and clears the message; it is not skipped as an empty
  // batch of UIDs is.
  ASSERT_TRUE(set_flags(a, "INBOX", text_of(uid), {}).ok());
  EXPECT_EQ(flags_of("INBOX", uid), Flags{});

  uint32_t second = seed("INBOX", "flags two");
  uint32_t third = seed("INBOX", "flags three", "(\\Draft)");
  // The UIDs are given out of order on purpose, and one message starts as \Draft. The result has
  // to be the same for all three.
  ASSERT_TRUE(
      set_flags_batch(a, "INBOX", texts_of({third, uid, second}), {"Seen", "Answered"}).ok());
  for (uint32_t u : {uid, second, third}) {
    EXPECT_EQ(flags_of("INBOX", u), (Flags{"\\Answered", "\\Seen"})) << u;
  }
}

TEST_F(WriteOps, EmptyBatchesAndBadArgumentsNeverReachTheServer) {
  // Nothing listens on port 1: any contact would fail.
  auto unreachable = adapter(1);
  // With no UIDs there is nothing to do, so the calls succeed without a connection. That makes an
  // empty selection a success even when the server is down.
  EXPECT_TRUE(set_flags_batch(unreachable, "INBOX", {}, {"Seen"}).ok());
  EXPECT_TRUE(delete_messages_batch(unreachable, "INBOX", {}).ok());
  EXPECT_TRUE(move_messages_batch(unreachable, "INBOX", {}, "Trash").ok());
  EXPECT_TRUE(copy_messages_batch(unreachable, "INBOX", {}, "Trash").ok());

  // A UID must be plain digits. "1:*" and "1,2" are valid sets in IMAP and would reach more
  // messages than the one meant; the others carry a blank or a sign, or are empty.
  for (const char* uid : {"1:*", "5 ", "+5", "", "1,2"}) {
    Status r = move_message(unreachable, "INBOX", uid, "Trash");
    ASSERT_FALSE(r.ok()) << uid;
    EXPECT_TRUE(r.error().starts_with("validate: ")) << r.error();
  }
  // A line break in a flag or a folder name would split the command, so both are caught as
  // arguments. With nothing listening on the port, a "validate: " error also shows that no
  // connection was tried first.
  Status r = set_flags(unreachable, "INBOX", "7", {"Seen\r\nA1 LOGOUT"});
  EXPECT_TRUE(r.error().starts_with("validate: ")) << r.error();
  r = copy_messages_batch(unreachable, "INBOX", {"7"}, "Trash\r\nA1 LOGOUT");
  EXPECT_TRUE(r.error().starts_with("validate: ")) << r.error();
}

TEST_F(WriteOps, FlagsThatAreNoAtomsAreRefusedAndTheMessageKeepsItsFlags) {
  auto a = adapter();
  uint32_t uid = seed("INBOX", "atoms", "(\\Seen)");
  // Each value breaks the form of an IMAP flag in its own way: a blank, a closing bracket that
  // would end the flag list, two backslashes, nothing at all, and a square bracket.
  for (const std::string bad : {"a b", "Seen) (x", "\\\\Seen", "", "x]"}) {
    // The good flag stands first, so that a check made while flags are already being sent would
    // show: the message still has only \Seen afterwards.
    Status r = set_flags(a, "INBOX", text_of(uid), {"Flagged", bad});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "validate: invalid flag `" + bad + "`");
  }
  // Appending applies the same check with the same text, and it does so before the message is
  // stored.
  Status appended = mail::append_message(a, "INBOX", "Subject: atoms\r\n\r\nx\r\n", {"Seen) (x"});
  ASSERT_FALSE(appended.ok());
  EXPECT_EQ(appended.error(), "validate: invalid flag `Seen) (x`");
  EXPECT_EQ(count("INBOX", "atoms"), 1u) << "nothing was appended";
  EXPECT_EQ(flags_of("INBOX", uid), Flags{"\\Seen"});
  // A system flag may be given with its backslash or without; both end up in the same form.
  ASSERT_TRUE(set_flags(a, "INBOX", text_of(uid), {"\\Answered", "$Work_1", "Seen"}).ok());
  // The server lists system flags before keywords, so the order differs from the one given above.
  EXPECT_EQ(flags_of("INBOX", uid), (Flags{"\\Answered", "\\Seen", "$Work_1"}));
}

TEST_F(WriteOps, DeleteInInboxGoesThroughTheTrashAndSparesOtherDeletedMessages) {
  auto a = adapter();
  uint32_t one = seed("INBOX", "delete one");
  uint32_t two = seed("INBOX", "delete two");
  uint32_t other = seed("INBOX", "flagged elsewhere");
  // Another client marks a message of the same mailbox \Deleted but does not expunge it.
  ASSERT_TRUE(direct().select("INBOX").ok());
  // STORE works on the selected mailbox, hence the SELECT before it. A plain EXPUNGE would remove
  // this message along with the deleted ones, so the delete must be limited to its own UIDs.
  run("UID STORE " + text_of(other) + " +FLAGS (\\Deleted)");
  // All three are cached, so that the check at the end tells rows that were dropped from rows that
  // were kept.
  cache_rows("INBOX", {one, two, other});

  auto trash = mail::resolve_trash_folder(a);
  ASSERT_TRUE(trash.ok()) << trash.error();
  EXPECT_EQ(*trash, "Trash");

  ASSERT_TRUE(delete_messages_batch(a, "INBOX", texts_of({one, two})).ok());
  EXPECT_EQ(count("INBOX", "delete one"), 0u);
  EXPECT_EQ(count("INBOX", "delete two"), 0u);
  EXPECT_EQ(count("Trash", "delete one"), 1u);
  EXPECT_EQ(count("Trash", "delete two"), 1u);
  EXPECT_EQ(search("INBOX", "ALL"), std::vector<uint32_t>{other})
      << "the message another client flagged is still there";
  EXPECT_EQ(cached_uids("INBOX"), Flags{text_of(other)});
}

// For a message already in the trash there is no further folder to move it to, so it is removed
// from the server, and it does not turn up in INBOX either.
TEST_F(WriteOps, DeleteInTheTrashIsForGood) {
  auto a = adapter();
  uint32_t uid = seed("Trash", "already trashed");
  ASSERT_TRUE(delete_message(a, "Trash", text_of(uid)).ok());
  EXPECT_TRUE(search("Trash", "ALL").empty());
  EXPECT_EQ(count("INBOX", "already trashed"), 0u);
}

TEST_F(WriteOps, MoveAndCopyBatchesKeepFlagsAndTheCacheFollows) {
  auto a = adapter();
  // A name with a blank has to be quoted in a raw command; the adapter calls below take it bare.
  run("CREATE \"Archive 2024\"");
  run("CREATE Copies");
  // A braced list is evaluated from left to right, so the messages are stored, and numbered, in
  // the order a, b, c.
  std::vector<uint32_t> uids = {seed("INBOX", "move a", "(\\Seen)"),
                                seed("INBOX", "move b", "(\\Flagged $Work)"),
                                seed("INBOX", "move c")};
  cache_rows("INBOX", uids);
  ASSERT_TRUE(move_messages_batch(a, "INBOX", texts_of(uids), "Archive 2024").ok());
  EXPECT_TRUE(search("INBOX", "ALL").empty());
  EXPECT_TRUE(cached_uids("INBOX").empty());
  // The search lists the moved messages in their old order, so the positions 0, 1 and 2 can be
  // matched with the flags given at the seeding. The size is asserted before they are used.
  auto moved = search("Archive 2024", "ALL");
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(flags_of("Archive 2024", moved[0]), Flags{"\\Seen"});
  EXPECT_EQ(flags_of("Archive 2024", moved[1]), (Flags{"\\Flagged", "$Work"}));
  EXPECT_EQ(flags_of("Archive 2024", moved[2]), Flags{});

  // Rows for the new folder are added by hand, so that the last check can see whether the copy
  // removed them as a move does.
  cache_rows("Archive 2024", moved);
  ASSERT_TRUE(copy_messages_batch(a, "Archive 2024", texts_of(moved), "Copies").ok());
  EXPECT_EQ(search("Archive 2024", "ALL").size(), 3u);
  auto copies = search("Copies", "ALL");
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(flags_of("Copies", copies[1]), (Flags{"\\Flagged", "$Work"}));
  EXPECT_EQ(cached_uids("Archive 2024").size(), 3u) << "a copy leaves the cache alone";
}

// The server's refusal must leave the source as it was. A move done as copy, flag and expunge
// would lose the message if it went on after the failed copy.
TEST_F(WriteOps, AMoveToAMissingFolderChangesNothing) {
  auto a = adapter();
  uint32_t uid = seed("INBOX", "stays", "(\\Seen)");
  Status r = move_message(a, "INBOX", text_of(uid), "No Such Folder");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("no response: ")) << r.error();
  EXPECT_EQ(flags_of("INBOX", uid), Flags{"\\Seen"}) << "nothing was flagged \\Deleted";
}

}  // namespace
}  // namespace zelvo::test
