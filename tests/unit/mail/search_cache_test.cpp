// The cache search without a server: fields, joins with the cached bodies, literal matching,
// one mailbox or all, and the order by date.
#include "mail/cache/mail_cache.h"
#include "mail/cache/search.h"
#include "support/first_cache_layout.h"
#include "unit/mail/cache_env.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

namespace zelvo::mail {
namespace {

using records::Address;
using records::MessageSummary;

MessageSummary row(std::string uid, std::string subject, std::string date) {
  MessageSummary s;
  s.uid = std::move(uid);
  s.subject = std::move(subject);
  s.date = std::move(date);
  s.from = {Address{"Ann Example", "ann@example.com"}};
  s.to = {Address{"Bob", "bob@example.org"}};
  return s;
}

// SetUp fills three mailboxes through the cache's own writing calls, and found() then runs one
// search and reduces the hits to "mailbox:uid" strings in result order. Several tests expect the
// complete list of INBOX rows, so a row added to INBOX changes their expected values too.
class SearchCache : public test::CacheDirTest {
 protected:
  void SetUp() override {
    CacheDirTest::SetUp();
    cache_ = MailCache::open(kAccount);
    ASSERT_TRUE(cache_.has_value());
    // The subjects come in pairs that tell a literal match from a wildcard match: "50%" against
    // "500", and "a_b" against "axb". Row 4 has a date that cannot be read, and row 5 holds a
    // backslash.
    cache_->upsert_summaries(
        "INBOX",
        {row("1", "Growth of 50% this year", "Fri, 01 Jan 2021 10:00:00 +0000"),
         row("2", "Growth of 500 units", "Sat, 01 Jan 2000 10:00:00 +0000"),
         row("3", "plan a_b", "Mon, 1 Mar 2021 09:00:00 -0500"), row("4", "plan axb", "not a date"),
         row("5", "path C:\\temp", "Mon, 1 Mar 2021 13:30:00 +0000")});
    // The uid repeats one from INBOX, so a hit is identified only by mailbox and uid together.
    cache_->upsert_summaries("Archive",
                             {row("1", "Growth archived", "Wed, 1 Jan 2014 00:00:00 +0000")});
    cache_->upsert_summaries("Intl", {row("1", "Café crème", "Mon, 1 Mar 2021 09:00:00 +0000"),
                                      row("2", "STRASSENFEST", "Sun, 28 Feb 2021 09:00:00 +0000"),
                                      row("3", "ΣΟΦΊΑ", "Sat, 27 Feb 2021 09:00:00 +0000")});
    // Only INBOX:2 gets a body, and "budget" stands in no subject, so a hit for that word must
    // have come through the join with the bodies.
    cache_->store_body("INBOX", 2, "the budget table", "<p>budget</p>",
                       {records::AttachmentInfo{"2", "report.pdf", "application/pdf", 5,
                                                std::nullopt, false, std::nullopt}});
  }

  // An empty mailbox name searches all mailboxes. A failed search is recorded as a test failure
  // before the empty list is returned, so it cannot pass as an expected V{}.
  std::vector<std::string> found(std::string_view query, std::optional<std::string> field,
                                 const std::string& mailbox = "INBOX") {
    std::vector<std::string> out;
    auto hits = search_cache(*cache_, query, field, mailbox);
    EXPECT_TRUE(hits.ok()) << hits.error();
    if (!hits.ok()) return out;
    for (const auto& s : *hits) out.push_back(s.mailbox + ":" + s.uid);
    return out;
  }

  std::optional<MailCache> cache_;
};

using V = std::vector<std::string>;

// Sorting by the date's text would give another order: "not a date" begins with a lowercase
// letter, which sorts after the capitals of the weekday names, so descending order would put row 4
// first instead of last.
TEST_F(SearchCache, NewestDateFirstUndatedLast) {
  // By time: 3 (14:00 UTC) and 5 (13:30 UTC) in March 2021, then 1, then 2; 4 has no date.
  EXPECT_EQ(found("example", std::nullopt),
            (V{"INBOX:3", "INBOX:5", "INBOX:1", "INBOX:2", "INBOX:4"}));
  // The Archive hit from 2014 falls between the INBOX hits from 2021 and 2000, which shows that
  // the order is by date across mailboxes and not grouped by mailbox.
  EXPECT_EQ(found("growth", "subject", ""), (V{"INBOX:1", "Archive:1", "INBOX:2"}));
}

TEST_F(SearchCache, WildcardsAndBackslashMatchLiterally) {
  // Were the percent sign left as a wildcard, "50%" would also match "Growth of 500 units".
  EXPECT_EQ(found("50%", "subject"), V{"INBOX:1"});
  EXPECT_EQ(found("a_b", "subject"), V{"INBOX:3"});
  EXPECT_EQ(found("C:\\temp", "subject"), V{"INBOX:5"});
  EXPECT_EQ(found("C:\\t", "subject"), V{"INBOX:5"});
  // Row 1 has a percent sign and row 5 a backslash, but no subject has the two side by side.
  // Passed through unescaped, this query would read as an escaped percent sign and find row 1.
  EXPECT_EQ(found("\\%", "subject"), V{});
}

TEST_F(SearchCache, FieldsAndJoins) {
  EXPECT_EQ(found("ANN EXAMPLE", "from"),
            (V{"INBOX:3", "INBOX:5", "INBOX:1", "INBOX:2", "INBOX:4"}));
  // Both queries reach all five rows, one through the recipient's address and one through the
  // sender, so the two lists must agree in order as well.
  EXPECT_EQ(found("bob@", "to"), found("example", std::nullopt));
  EXPECT_EQ(found("bob", "cc"), V{});
  EXPECT_EQ(found("budget", "body"), V{"INBOX:2"});
  EXPECT_EQ(found("budget", "all"), V{"INBOX:2"});
  EXPECT_EQ(found("budget", "subject"), V{});
  EXPECT_EQ(found("report.pdf", "attachment"), V{"INBOX:2"});
  EXPECT_EQ(found("\u00a0 budget \t", "whatever"), V{"INBOX:2"}) << "trimmed; unknown field: all";
  // The ideographic space is trimmed too. A query with nothing left finds nothing, although a LIKE
  // pattern made from an empty text would match every row.
  EXPECT_EQ(found(" \u3000 ", std::nullopt), V{});
  EXPECT_EQ(found("growth", "subject", "Nowhere"), V{});
}

TEST_F(SearchCache, CaseIsIgnoredBeyondAscii) {
  EXPECT_EQ(found("CAFÉ", "subject", "Intl"), V{"Intl:1"});
  EXPECT_EQ(found("CRÈME", std::nullopt, "Intl"), V{"Intl:1"});
  // The query folds to "strassen", which is the start of the folded "strassenfest".
  EXPECT_EQ(found("Straßen", "subject", "Intl"), V{"Intl:2"});
  EXPECT_EQ(found("σοφία", "subject", "Intl"), V{"Intl:3"});
  // The match runs across the word gap: "é crè" lies inside "café crème", so the query is one
  // substring and not a set of words.
  EXPECT_EQ(found("É CRÈ", "subject", "Intl"), V{"Intl:1"});
  EXPECT_EQ(found("caf_", "subject", "Intl"), V{}) << "the query's _ is literal";
  EXPECT_EQ(found("cafe", "subject", "Intl"), V{}) << "accents still count";
}

TEST_F(SearchCache, FoldedColumnsMatchAsCaseFoldedTextDoes) {
  // Each text alone in its own message; whether the query finds it. Folding is Unicode's full
  // case folding after NFC, so some characters fold into ASCII and then meet plain ASCII text.
  struct Case {
    const char* text;
    const char* query;
    bool match;
  };
  // The pairs that fail show the limits of folding. "İ" folds to an i followed by a combining dot
  // above, so "istanbul" is no substring of the result, and "ï" keeps its diaeresis and never
  // equals a plain i. Among the matches, the Kelvin sign becomes k, the long s becomes s, the fi
  // ligature becomes two letters, and the final sigma becomes an ordinary one.
  const std::vector<Case> cases = {
      {"Le CAFÉ noir", "café", true},
      {"cafe\u0301 decomposed", "CAFÉ", true},
      {"Straße", "STRASSE", true},
      {"STRASSE", "straße", true},
      {"Kelvin 273 \u212a", "273 k", true},
      {"\u017fpring", "SPRING", true},
      {"\ufb01le name", "FILE NAME", true},
      {"ΟΔΟΣ", "οδος", true},
      {"ΣΟΦΊΑ", "σοφία", true},
      {"İstanbul", "istanbul", false},
      {"naïve", "NAIVE", false},
      {"Ærø", "ærø", true},
      {"plain ascii", "PLAIN", true},
  };
  std::vector<MessageSummary> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    rows.push_back(row(std::to_string(i + 1), cases[i].text, "Mon, 1 Mar 2021 09:00:00 +0000"));
  }
  cache_->upsert_summaries("Fold", rows);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "Fold:" + std::to_string(i + 1);
    const V hits = found(cases[i].query, "subject", "Fold");
    // Only the case's own row is looked up, since a query may find its neighbours as well:
    // "STRASSE" matches both the "Straße" row and the "STRASSE" row.
    EXPECT_EQ(std::find(hits.begin(), hits.end(), id) != hits.end(), cases[i].match)
        << cases[i].query << " on " << cases[i].text;
  }
}

TEST_F(SearchCache, EveryFieldIsFolded) {
  MessageSummary s = row("1", "x", "Mon, 1 Mar 2021 09:00:00 +0000");
  s.from = {Address{"Jürgen Groß", "jürgen@bücher.example"}};
  s.to = {Address{"Ångström", "a@example.org"}};
  s.cc = {Address{"Ōsaka", "o@example.org"}};
  cache_->upsert_summaries("Fields", {s});
  // "ÉTÉ" stands only in the HTML body, so the query "été" proves that this column is searched and
  // folded as well as the plain text.
  cache_->store_body("Fields", 1, "Viele GRÜSSE", "<p>ÉTÉ</p>",
                     {records::AttachmentInfo{"2", "Bericht_Ä.pdf", "application/pdf", 5,
                                              std::nullopt, false, std::nullopt}});
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"from", "JÜRGEN GROSS"}, {"from", "@BÜCHER"},    {"to", "ÅNGSTRÖM"},
      {"cc", "ŌSAKA"},          {"body", "grüße"},      {"body", "été"},
      {"attachment", "ä.PDF"},  {"all", "viele grüße"}, {"all", "jürgen"}};
  for (const auto& [field, query] : queries) {
    EXPECT_EQ(found(query, field, "Fields"), V{"Fields:1"}) << field << ": " << query;
  }
}

// No cache is opened in advance here, because these tests prepare or damage the database file
// themselves before the open that they check.
class CacheFile : public test::CacheDirTest {};

TEST_F(CacheFile, AFileOfTheFirstLayoutGainsItsFoldedColumnsInPlace) {
  std::filesystem::create_directories(cache_dir());
  {
    // The old file is written through a plain database handle, and the block closes that handle
    // before MailCache opens the same path.
    auto old = platform::sqlite::Database::open(cache_dir() + "/" + kAccount + ".db");
    ASSERT_TRUE(old.ok());
    ASSERT_TRUE(old->exec(std::string(test::kFirstCacheLayout) +
                          "INSERT INTO messages VALUES ('INBOX', 7, 'STRASSE', 'Jürgen', 'j@x', "
                          "'[]', '[]', 'Mon, 1 Mar 2021 09:00:00 +0000', '', 1, 0, '');"
                          "INSERT INTO messages VALUES ('INBOX', 8, 'plain', 'Ann', 'a@x', '[]', "
                          "'[]', 'Sun, 28 Feb 2021 09:00:00 +0000', '', 1, 0, '');"
                          "INSERT INTO bodies VALUES ('INBOX', 8, 'Viele GRÜSSE', '', '[]', NULL);")
                    .ok());
  }
  auto cache = MailCache::open(kAccount);
  ASSERT_TRUE(cache.has_value());
  auto version = cache->db().prepare("SELECT version FROM mail_cache_version");
  ASSERT_TRUE(version.ok());
  ASSERT_TRUE(*version->step());
  EXPECT_EQ(version->column_int(0), 1);
  // Uid 7 is dated a day after uid 8, so it comes first when "a" finds both. The "x" in both
  // senders' addresses must not count for a subject search.
  const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> queries = {
      {"subject", "straße", {"7"}},
      {"from", "JÜRGEN", {"7"}},
      {"body", "grüße", {"8"}},
      {"all", "a", {"7", "8"}},
      {"subject", "x", {}}};
  for (const auto& [field, query, uids] : queries) {
    auto hits = search_cache(*cache, query, field, "INBOX");
    ASSERT_TRUE(hits.ok()) << hits.error();
    std::vector<std::string> got;
    for (const auto& h : *hits) got.push_back(h.uid);
    EXPECT_EQ(got, uids) << field << ": " << query;
  }
}

TEST_F(CacheFile, ASearchThatCannotReadTheCacheFailsInsteadOfFindingNothing) {
  int64_t root = 0;
  int64_t page_size = 0;
  {
    auto cache = MailCache::open(kAccount);
    ASSERT_TRUE(cache.has_value());
    std::vector<MessageSummary> rows;
    // Each subject is over 300 characters long, so the 200 rows take more than 60,000 bytes.
    for (int i = 1; i <= 200; ++i) {
      rows.push_back(row(std::to_string(i), "numbers " + std::to_string(i) + std::string(300, 'x'),
                         "Mon, 1 Mar 2021 09:00:00 +0000"));
    }
    cache->upsert_summaries("INBOX", rows);
    // SQLite's rootpage is the number of the page where the table's tree begins. Overwriting that
    // page cuts off the whole table.
    auto stmt = cache->db().prepare(
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE "
        "name = 'messages'");
    ASSERT_TRUE(stmt.ok() && *stmt->step());
    root = stmt->column_int(0);
    page_size = stmt->column_int(1);
  }
  // The last connection has closed: the rows are in the file itself. Its messages table is
  // damaged; the rest of the file (the layout's version included) stays readable.
  {
    std::fstream file(cache_dir() + "/" + kAccount + ".db",
                      std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers its pages from 1, so page 3 of a file with 4096-byte pages starts at byte
    // 8192.
    file.seekp((root - 1) * page_size);
    const std::string junk(static_cast<size_t>(page_size), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto cache = MailCache::open(kAccount);
  ASSERT_TRUE(cache.has_value());
  auto hits = search_cache(*cache, "numbers", std::nullopt, "INBOX");
  // The streamed text is evaluated only when the assertion fails, which is when hits holds a
  // value, so reading its size there is valid.
  ASSERT_FALSE(hits.ok()) << "a search that read nothing answered " << hits->size();
  EXPECT_EQ(hits.error().rfind("mail cache: ", 0), 0u) << hits.error();
}

TEST(CacheSearchStatement, FixedPiecesWithTheMailboxClauseAndLimitNumber) {
  // The whole text is pinned, including the two spaces before WHERE. The pattern is ?1, the
  // mailbox ?2 and the limit ?3.
  EXPECT_EQ(cache_search_statement(std::string("subject"), true),
            "SELECT m.mailbox, m.uid, m.subject, m.from_name, m.from_email, m.to_json, m.cc_json, "
            "m.date, m.flags, m.size, m.has_attachments, m.preview FROM messages m  WHERE "
            "COALESCE(m.folded_subject, m.subject) LIKE ?1 ESCAPE '\\' AND m.mailbox = ?2 ORDER BY "
            "zelvo_date_key(m.date) DESC, m.date DESC LIMIT ?3");
  // Without a mailbox clause the limit moves up to ?2. The join is a LEFT JOIN, so messages with
  // no cached body can still match on their other fields.
  std::string all = cache_search_statement(std::nullopt, false);
  EXPECT_NE(all.find("LEFT JOIN bodies b"), std::string::npos);
  EXPECT_NE(all.find("LIMIT ?2"), std::string::npos);
  EXPECT_EQ(all.find("?3"), std::string::npos);
  // An attachment name can only come from a bodies row, so an INNER JOIN loses no possible match.
  EXPECT_NE(cache_search_statement(std::string("attachment"), true).find("INNER JOIN bodies b"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvo::mail
