// Folder create, delete (with its descendants) and rename against the real Dovecot: the server's
// folders and subscriptions, and the cache rows of the old tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/imap/adapter_mailboxes.h"
#include "platform/imap/list_entry.h"
#include "support/dovecot_env.h"
#include "support/mail_account.h"

namespace zelvo::test {
namespace {

using Names = std::vector<std::string>;

class Folders : public MailAccount {
 protected:
  // LIST (or LSUB) "" pattern: the names, sorted.
  Names names(const std::string& verb, const std::string& pattern) {
    Names out;
    // The pattern goes to the server as it is, so % and * act as wildcards, and names come back as
    // the server spells them, not decoded.
    auto r = direct().run(verb + " \"\" \"" + pattern + "\"");
    EXPECT_TRUE(r.ok());
    // EXPECT_TRUE only records a failure and goes on, so the failed result must not be read below.
    if (!r.ok()) return out;
    for (const auto& response : r->untagged) {
      if (auto entry = platform::imap::list_entry_from(response)) out.push_back(entry->name);
    }
    // LIST promises no order, so the names are sorted to be compared with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Folders, CreateSubscribesAndRefusesAnExistingName) {
  auto a = adapter();
  ASSERT_TRUE(mail::create_mailbox(a, "Projects").ok());
  EXPECT_EQ(names("LIST", "Projects"), Names{"Projects"});
  EXPECT_EQ(names("LSUB", "Projects"), Names{"Projects"});
  // An existing name is left to the server to refuse, hence "no response: ". The name with a line
  // break below is stopped by the argument check and gets "validate: ".
  Status again = mail::create_mailbox(a, "Projects");
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().starts_with("no response: ")) << again.error();

  Status bad = mail::create_mailbox(a, "Bad\nName");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("validate: ")) << bad.error();
}

TEST_F(Folders, RecursiveDeleteRemovesChildrenFirstWithSubscriptionsAndCache) {
  auto a = adapter();
  // Three levels, a name with a blank, and ProjectsX, which shares the beginning of the name but
  // is no child. Parents are created before their children.
  for (const char* name :
       {"Projects", "Projects/2024", "Projects/2024/Q1", "Projects/Old Stuff", "ProjectsX"}) {
    ASSERT_TRUE(mail::create_mailbox(a, name).ok()) << name;
  }
  cache_rows("Projects/2024", {1, 2});
  cache_rows("Projects", {3});
  cache_rows("ProjectsX", {4});

  ASSERT_TRUE(mail::delete_mailbox(a, "Projects", true).ok());
  // The star also matches across the delimiter, so one pattern covers the whole old tree and its
  // neighbour.
  EXPECT_EQ(names("LIST", "Projects*"), Names{"ProjectsX"});
  EXPECT_EQ(names("LSUB", "Projects*"), Names{"ProjectsX"});
  EXPECT_TRUE(cached_uids("Projects/2024").empty());
  EXPECT_TRUE(cached_uids("Projects").empty());
  // Cache rows are dropped by folder path, not by its beginning: the row of ProjectsX stays.
  EXPECT_EQ(cached_uids("ProjectsX"), Names{"4"});
}

TEST_F(Folders, APlainDeleteLeavesTheChildren) {
  auto a = adapter();
  ASSERT_TRUE(mail::create_mailbox(a, "Flat").ok());
  ASSERT_TRUE(mail::create_mailbox(a, "Flat/Child").ok());
  ASSERT_TRUE(mail::delete_mailbox(a, "Flat", false).ok());
  EXPECT_EQ(names("LSUB", "Flat*"), Names{"Flat/Child"});
  // Only the names below Flat are listed, because a server may go on showing a deleted parent as a
  // level that cannot be selected.
  EXPECT_EQ(names("LIST", "Flat/*"), Names{"Flat/Child"});
  Status missing = mail::delete_mailbox(a, "Never There", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("no response: ")) << missing.error();
}

TEST_F(Folders, AWildcardInThePathDeletesOnlyItsOwnChildren) {
  auto a = adapter();
  if (!mail::create_mailbox(a, "A%").ok()) {
    GTEST_SKIP() << "this server refuses % in folder names";
  }
  for (const char* name : {"A%/x", "AB", "AB/y"}) {
    ASSERT_TRUE(mail::create_mailbox(a, name).ok()) << name;
  }
  ASSERT_TRUE(mail::delete_mailbox(a, "A%", true).ok());
  EXPECT_EQ(names("LIST", "A*"), (Names{"AB", "AB/y"}));
}

TEST_F(Folders, RenameMovesTheSubscriptionAndDropsTheOldCache) {
  auto a = adapter();
  ASSERT_TRUE(mail::create_mailbox(a, "Work").ok());
  cache_rows("Work", {1});
  ASSERT_TRUE(mail::rename_mailbox(a, "Work", "Done Work").ok());
  // The pattern matches both the old name and the new one, so a single result shows that Work is
  // gone and Done Work is there.
  EXPECT_EQ(names("LIST", "*Work"), Names{"Done Work"});
  EXPECT_EQ(names("LSUB", "*Work"), Names{"Done Work"});
  EXPECT_TRUE(cached_uids("Work").empty());
  // The cached rows are dropped, not carried over to the new name.
  EXPECT_TRUE(cached_uids("Done Work").empty());

  Status missing = mail::rename_mailbox(a, "Nothing Here", "Other");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("no response: ")) << missing.error();
}

TEST_F(Folders, ARefusedDeleteKeepsTheSubscription) {
  auto a = adapter();
  // A folder the server keeps whatever is asked: its INBOX.
  ASSERT_TRUE(direct().run("SUBSCRIBE \"INBOX\"").ok());
  Status refused = mail::delete_mailbox(a, "INBOX", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("no response: ")) << refused.error();
  // The subscription must still be there after the refusal, so it may not be removed ahead of a
  // delete that can fail.
  EXPECT_EQ(names("LSUB", "INBOX"), Names{"INBOX"});
}

TEST_F(Folders, RenameCarriesTheSubscriptionsOfTheFoldersBelow) {
  auto a = adapter();
  for (const char* name : {"Team", "Team/Alpha", "Team/Alpha/Notes", "Team/Beta"}) {
    ASSERT_TRUE(mail::create_mailbox(a, name).ok()) << name;
  }
  // One child is unsubscribed first, to tell subscriptions that are carried over from ones that
  // are simply set for each folder.
  ASSERT_TRUE(direct().run("UNSUBSCRIBE \"Team/Beta\"").ok());
  ASSERT_TRUE(mail::rename_mailbox(a, "Team", "Crew").ok());
  EXPECT_EQ(names("LIST", "Crew*"), (Names{"Crew", "Crew/Alpha", "Crew/Alpha/Notes", "Crew/Beta"}));
  // Crew/Beta exists but stays unsubscribed, as Team/Beta was, and below nothing remains
  // subscribed under the old names.
  EXPECT_EQ(names("LSUB", "Crew*"), (Names{"Crew", "Crew/Alpha", "Crew/Alpha/Notes"}));
  EXPECT_EQ(names("LSUB", "Team*"), Names{});
}

TEST_F(Folders, NonAsciiNamesTravelInModifiedUtf7) {
  auto a = adapter();
  ASSERT_TRUE(mail::create_mailbox(a, "Café").ok());
  // Modified UTF-7 writes é, U+00E9, as base64 of its two bytes 00 E9: AOk between & and -. In the
  // same way ö and ß together, 00 F6 00 DF, give APYA3w.
  EXPECT_EQ(names("LIST", "Caf*"), Names{"Caf&AOk-"});
  // A name already in the server's spelling is accepted beside a plain UTF-8 one. Encoding it a
  // second time would turn its & into &- and miss the folder.
  ASSERT_TRUE(mail::rename_mailbox(a, "Caf&AOk-", "Größe").ok());
  EXPECT_EQ(names("LSUB", "Gr*"), Names{"Gr&APYA3w-e"});
  ASSERT_TRUE(mail::delete_mailbox(a, "Größe", false).ok());
  EXPECT_EQ(names("LIST", "Gr*"), Names{});
}

}  // namespace
}  // namespace zelvo::test
