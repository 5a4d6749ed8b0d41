// Search against Dovecot: the cache searched by each field, in one mailbox and in all of them,
// newest date first; "raw" search keys and a missing cache sent to the server.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "integration/mail/mail_peer.h"
#include "mail/imap/adapter_detail.h"
#include "mail/imap/adapter_search.h"
#include "mail/imap/adapter_sync.h"

namespace zelvo::mail {
namespace {

using test::message;

// Seeds five messages in two mailboxes, fills the cache by listing and opening some of them, and
// checks which ones search_messages finds. Hits are compared as "mailbox:uid" strings, so order
// counts unless a test sorts them first. The same seed serves the cached search, the raw keys sent
// to the server and the search with the cache taken away, which makes their differences visible.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class Search : public test::MailPeerTest {
 protected:
  // INBOX 1..4 and Archive 1; INBOX 1 and 4 opened, so their bodies are cached.
  void seed(const ImapAdapter& a) {
    // The subjects come in pairs that differ only under wildcards: "50%" against "500" and "a_b"
    // against "axb". The dates do not follow the UIDs, so ordering by UID would be noticed.
    append(a, "INBOX",
           {message("From: Alice Anders <alice@example.com>\nTo: Bob <bob@example.org>\n"
                    "Cc: Carol <carol@example.net>\nSubject: Quarterly numbers 50% up\n"
                    "Date: Fri, 01 Jan 2021 10:00:00 +0000",
                    "the budget table\n"),
            message("From: Dave <dave@example.com>\nTo: Erin <erin@example.org>\n"
                    "Subject: Lunch a_b plan\nDate: Sat, 01 Jan 2000 10:00:00 +0000",
                    "pizza\n"),
            message("From: Frank <frank@example.com>\nTo: Bob <bob@example.net>\n"
                    "Subject: Numbers 500 again\nDate: Mon, 15 Mar 2021 10:00:00 +0000"),
            message("From: Gina <gina@example.com>\nTo: Bob <bob@example.net>\n"
                    "Subject: axb \"quoted\" trap\nDate: Sun, 02 Jan 2022 10:00:00 +0000\n"
                    "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=n",
                    "--n\nContent-Type: text/plain\n\nsee notes\n--n\n"
                    "Content-Type: text/plain; name=notes.txt\n"
                    "Content-Disposition: attachment; filename=notes.txt\n\nnotes\n--n--\n")});
    create(a, "Archive");
    append(a, "Archive",
           {message("From: Alice Anders <alice@example.com>\nTo: Zed <zed@example.com>\n"
                    "Subject: Quarterly archive\nDate: Thu, 01 Jan 2015 10:00:00 +0000")});
    // The cached search finds only what a listing has stored, so both mailboxes are listed first.
    ASSERT_TRUE(list_messages(a, "INBOX", std::nullopt, 50).ok());
    ASSERT_TRUE(list_messages(a, "Archive", std::nullopt, 50).ok());
    // Opening a message caches its body and also leaves it seen on the server, which the UNSEEN
    // search below depends on.
    ASSERT_TRUE(get_message(a, "INBOX", "1").ok());
    ASSERT_TRUE(get_message(a, "INBOX", "4").ok());
  }

  // A failed search is reported here and gives an empty list, so a test that expects no hits still
  // fails on an error.
  std::vector<std::string> found(const ImapAdapter& a, const std::string& query,
                                 std::optional<std::string> field,
                                 std::optional<std::string> mailbox = std::nullopt) {
    auto r = search_messages(a, query, field, mailbox);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    std::vector<std::string> out;
    if (r.ok()) {
      for (const auto& s : *r) out.push_back(s.mailbox + ":" + s.uid);
    }
    return out;
  }
};

TEST_F(Search, EachFieldInOneMailboxAndInAllNewestDateFirst) {
  auto a = adapter(test::own_user("search-fields"));
  seed(a);
  using V = std::vector<std::string>;
  EXPECT_EQ(found(a, "alice", "from"), V{"INBOX:1"});
  // No mailbox means INBOX, while an empty name means all mailboxes. The hit from 2021 comes
  // before the one from 2015.
  EXPECT_EQ(found(a, "alice", "from", ""), (V{"INBOX:1", "Archive:1"}));
  // Case is ignored in the query and in the field name alike.
  EXPECT_EQ(found(a, "ALICE", "From", "Archive"), V{"Archive:1"});
  EXPECT_EQ(found(a, "erin", "to"), V{"INBOX:2"});
  EXPECT_EQ(found(a, "carol", "cc"), V{"INBOX:1"});
  // UID 3 is from March 2021 and UID 1 from January 2021, so 3 comes first.
  EXPECT_EQ(found(a, "numbers", "subject"), (V{"INBOX:3", "INBOX:1"}));
  EXPECT_EQ(found(a, "budget", "body"), V{"INBOX:1"});
  EXPECT_EQ(found(a, "pizza", "body"), V{}) << "never opened: no body in the cache";
  EXPECT_EQ(found(a, "notes.txt", "attachment"), V{"INBOX:4"});
  // Dated 2021 and 2000: by date, not by the text of the date ("Sat" > "Fri").
  EXPECT_EQ(found(a, "example.org", std::nullopt), (V{"INBOX:1", "INBOX:2"}));
  EXPECT_EQ(found(a, "budget", "all"), V{"INBOX:1"});
  EXPECT_EQ(found(a, "budget", "bcc"), V{"INBOX:1"}) << "an unknown field searches all";
  // A query of blanks finds nothing, rather than matching everything.
  EXPECT_EQ(found(a, "   ", "subject"), V{});
  EXPECT_EQ(found(a, "numbers", "subject", "Never listed"), V{});
}

TEST_F(Search, WildcardsAndTheEscapeCharacterMatchLiterally) {
  auto a = adapter(test::own_user("search-literal"));
  seed(a);
  using V = std::vector<std::string>;
  // As a LIKE wildcard, the percent sign would also match "500 again" in message 3.
  EXPECT_EQ(found(a, "50%", "subject"), V{"INBOX:1"});
  // As a wildcard, the underscore would also match "axb" in message 4.
  EXPECT_EQ(found(a, "a_b", "subject"), V{"INBOX:2"});
  EXPECT_EQ(found(a, "\\", "subject"), V{});
  // Taken literally it occurs in one subject; as a wildcard it would return all four.
  EXPECT_EQ(found(a, "%", "subject"), V{"INBOX:1"});
}

TEST_F(Search, RawKeysGoToTheServer) {
  auto a = adapter(test::own_user("search-raw"));
  seed(a);
  using V = std::vector<std::string>;
  // Sorted because this test fixes which messages the server finds, not their order.
  EXPECT_EQ(sorted(found(a, "SUBJECT numbers", "raw")), (V{"INBOX:1", "INBOX:3"}));
  // Messages 1 and 4 were opened while seeding, so 2 and 3 are left unseen.
  EXPECT_EQ(sorted(found(a, "UNSEEN", "RAW")), (V{"INBOX:2", "INBOX:3"}));
  EXPECT_EQ(found(a, "SUBJECT nothing-like-this", "raw"), V{});
  auto r = search_messages(a, "FROM alice", std::string("raw"), std::string("Archive"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].subject, "Quarterly archive");
  // A hit from the server carries the header fields but an empty preview.
  EXPECT_EQ((*r)[0].preview, "");
  // In IMAP, "{5}" at the end of a line announces a literal of five bytes, and the server would
  // wait for them instead of answering. Such a query is refused by validation.
  auto literal = search_messages(a, "SUBJECT {5}", std::string("raw"), std::nullopt);
  ASSERT_FALSE(literal.ok());
  EXPECT_EQ(literal.error().rfind("validate: ", 0), 0u) << literal.error();
  // This query is well formed as a line, so it reaches the server, whose BAD becomes the error.
  auto broken = search_messages(a, "NOT-A-SEARCH-KEY", std::string("raw"), std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("bad response: ", 0), 0u) << broken.error();
}

TEST_F(Search, WithoutACacheTheServerIsSearched) {
  auto a = adapter(test::own_user("search-no-cache"));
  seed(a);
  // Done after seeding, which needs a working cache for its listings. The file then keeps the
  // directory from being created again.
  std::filesystem::remove_all(cache_dir());
  std::ofstream(cache_dir()) << "a file where the cache directory should be";
  using V = std::vector<std::string>;
  EXPECT_EQ(found(a, "alice", "from"), V{"INBOX:1"});
  // The quotes belong to the search text and have to survive the quoting of the IMAP command.
  EXPECT_EQ(found(a, "\"quoted\"", "subject"), V{"INBOX:4"});
  EXPECT_EQ(sorted(found(a, "numbers", std::nullopt)), (V{"INBOX:1", "INBOX:3"}));
  // The server searches bodies that were never opened, so this hit appears here although the
  // cached search has none.
  EXPECT_EQ(found(a, "pizza", "body"), V{"INBOX:2"});
  // A line feed would split the command, so it is refused here as well.
  auto lf = search_messages(a, "a\nb", std::string("subject"), std::nullopt);
  ASSERT_FALSE(lf.ok());
  EXPECT_EQ(lf.error().rfind("validate: ", 0), 0u) << lf.error();
  // A mailbox the server does not know is an error here, whereas the cached search answers an
  // unlisted one with no hits.
  auto missing = search_messages(a, "x", std::string("subject"), std::string("Nowhere"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("no response: ", 0), 0u) << missing.error();
}

}  // namespace
}  // namespace zelvo::mail
