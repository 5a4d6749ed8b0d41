// The cache search without a server: fields, joins with the cached bodies, literal matching,
// one mailbox or all, and the order by date.
#include "mail/cache/mail_cache.h"
#include "mail/cache/search.h"
#include "unit/mail/cache_env.h"

#include <initializer_list>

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

class SearchCache : public test::CacheDirTest {
 protected:
  void SetUp() override {
    CacheDirTest::SetUp();
    cache_ = MailCache::open(kAccount);
    ASSERT_TRUE(cache_.has_value());
    cache_->upsert_summaries(
        "INBOX",
        {row("1", "Growth of 50% this year", "Fri, 01 Jan 2021 10:00:00 +0000"),
         row("2", "Growth of 500 units", "Sat, 01 Jan 2000 10:00:00 +0000"),
         row("3", "plan a_b", "Mon, 1 Mar 2021 09:00:00 -0500"), row("4", "plan axb", "not a date"),
         row("5", "path C:\\temp", "Mon, 1 Mar 2021 13:30:00 +0000")});
    cache_->upsert_summaries("Archive",
                             {row("1", "Growth archived", "Wed, 1 Jan 2014 00:00:00 +0000")});
    cache_->upsert_summaries("Intl", {row("1", "Café crème", "Mon, 1 Mar 2021 09:00:00 +0000"),
                                      row("2", "STRASSENFEST", "Sun, 28 Feb 2021 09:00:00 +0000"),
                                      row("3", "ΣΟΦΊΑ", "Sat, 27 Feb 2021 09:00:00 +0000")});
    cache_->store_body("INBOX", 2, "the budget table", "<p>budget</p>",
                       {records::AttachmentInfo{"2", "report.pdf", "application/pdf", 5,
                                                std::nullopt, false, std::nullopt}});
  }

  std::vector<std::string> found(std::string_view query, std::optional<std::string> field,
                                 const std::string& mailbox = "INBOX") {
    std::vector<std::string> out;
    for (const auto& s : search_cache(*cache_, query, field, mailbox)) {
      out.push_back(s.mailbox + ":" + s.uid);
    }
    return out;
  }

  std::optional<MailCache> cache_;
};

using V = std::vector<std::string>;

TEST_F(SearchCache, NewestDateFirstUndatedLast) {
  // By time: 3 (14:00 UTC) and 5 (13:30 UTC) in March 2021, then 1, then 2; 4 has no date.
  EXPECT_EQ(found("example", std::nullopt),
            (V{"INBOX:3", "INBOX:5", "INBOX:1", "INBOX:2", "INBOX:4"}));
  EXPECT_EQ(found("growth", "subject", ""), (V{"INBOX:1", "Archive:1", "INBOX:2"}));
}

TEST_F(SearchCache, WildcardsAndBackslashMatchLiterally) {
  EXPECT_EQ(found("50%", "subject"), V{"INBOX:1"});
  EXPECT_EQ(found("a_b", "subject"), V{"INBOX:3"});
  EXPECT_EQ(found("C:\\temp", "subject"), V{"INBOX:5"});
  EXPECT_EQ(found("C:\\t", "subject"), V{"INBOX:5"});
  EXPECT_EQ(found("\\%", "subject"), V{});
}

TEST_F(SearchCache, FieldsAndJoins) {
  EXPECT_EQ(found("ANN EXAMPLE", "from"),
            (V{"INBOX:3", "INBOX:5", "INBOX:1", "INBOX:2", "INBOX:4"}));
  EXPECT_EQ(found("bob@", "to"), found("example", std::nullopt));
  EXPECT_EQ(found("bob", "cc"), V{});
  EXPECT_EQ(found("budget", "body"), V{"INBOX:2"});
  EXPECT_EQ(found("budget", "all"), V{"INBOX:2"});
  EXPECT_EQ(found("budget", "subject"), V{});
  EXPECT_EQ(found("report.pdf", "attachment"), V{"INBOX:2"});
  EXPECT_EQ(found("\u00a0 budget \t", "whatever"), V{"INBOX:2"}) << "trimmed; unknown field: all";
  EXPECT_EQ(found(" \u3000 ", std::nullopt), V{});
  EXPECT_EQ(found("growth", "subject", "Nowhere"), V{});
}

TEST_F(SearchCache, CaseIsIgnoredBeyondAscii) {
  EXPECT_EQ(found("CAFÉ", "subject", "Intl"), V{"Intl:1"});
  EXPECT_EQ(found("CRÈME", std::nullopt, "Intl"), V{"Intl:1"});
  EXPECT_EQ(found("Straßen", "subject", "Intl"), V{"Intl:2"});
  EXPECT_EQ(found("σοφία", "subject", "Intl"), V{"Intl:3"});
  EXPECT_EQ(found("É CRÈ", "subject", "Intl"), V{"Intl:1"});
  EXPECT_EQ(found("caf_", "subject", "Intl"), V{}) << "the query's _ is literal";
  EXPECT_EQ(found("cafe", "subject", "Intl"), V{}) << "accents still count";
}

TEST(UnicodeLike, WildcardsEscapesAndFolding) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"%café%", "Le CAFÉ noir", true},
           {"%CAFÉ%", "cafe\xcc\x81 decomposed", true},
           {"_", "é", true},
           {"__", "é", false},
           {"a\\%b", "a%b", true},
           {"a\\%b", "axb", false},
           {"a\\_b", "a_b", true},
           {"%\\\\%", "C:\\temp", true},
           {"%x%y%", "..x..y..", true},
           {"%x%y%", "..y..x..", false},
           {"%", "", true},
           {"_", "", false},
           {"ABC", "abc", true},
           {"%\xff%", "bad \xff byte", true},
       }) {
    EXPECT_EQ(unicode_like_match(c.pattern, c.text, '\\'), c.match)
        << c.pattern << " on " << c.text;
  }
}

TEST(CacheSearchStatement, FixedPiecesWithTheMailboxClauseAndLimitNumber) {
  EXPECT_EQ(cache_search_statement(std::string("subject"), true),
            "SELECT m.mailbox, m.uid, m.subject, m.from_name, m.from_email, m.to_json, m.cc_json, "
            "m.date, m.flags, m.size, m.has_attachments, m.preview FROM messages m  WHERE "
            "m.subject LIKE ?1 ESCAPE '\\' COLLATE NOCASE AND m.mailbox = ?2 ORDER BY "
            "zelvo_date_key(m.date) DESC, m.date DESC LIMIT ?3");
  std::string all = cache_search_statement(std::nullopt, false);
  EXPECT_NE(all.find("LEFT JOIN bodies b"), std::string::npos);
  EXPECT_NE(all.find("LIMIT ?2"), std::string::npos);
  EXPECT_EQ(all.find("?3"), std::string::npos);
  EXPECT_NE(cache_search_statement(std::string("attachment"), true).find("INNER JOIN bodies b"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvo::mail
