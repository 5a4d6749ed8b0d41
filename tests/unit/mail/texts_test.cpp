// The command texts: flag lists, UID sets, quoted names and search strings, and the refusals that
// keep page text from changing a command.
#include <gtest/gtest.h>

#include "mail/imap/texts.h"

namespace zelvo::mail {
namespace {

using Flags = std::vector<std::string>;

// "Seen", "Flagged", "Answered", "Deleted" and "Draft" gain a backslash; other names pass through
// as keywords. The match is case-sensitive, so "seen" stays "seen", and a name that already has
// its backslash is not given a second one. Duplicates and order are kept.
TEST(FlagListText, MapsTheFiveSystemFlagsExactly) {
  struct Row {
    Flags flags;
    std::string text;
  };
  const std::vector<Row> rows = {
      {{"Seen", "Flagged"}, "(\\Seen \\Flagged)"},
      {{}, "()"},
      {{"seen"}, "(seen)"},
      {{"Answered", "Deleted", "Draft"}, "(\\Answered \\Deleted \\Draft)"},
      {{"Recent"}, "(Recent)"},
      {{"$Junk", "\\Seen", "Seen", "Seen"}, "($Junk \\Seen \\Seen \\Seen)"},
  };
  for (const auto& row : rows) {
    auto t = mail::flag_list_text(row.flags);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(*t, row.text);
  }
}

// The bad text stands second, after a good flag, so one bad entry has to refuse the whole list and
// be the one quoted in the error. The cases are characters an IMAP atom can't hold, plus an empty
// name and misplaced backslashes.
TEST(FlagListText, RefusesWhatIsNoFlag) {
  for (const std::string& bad :
       {std::string("a b"), std::string("Seen) (x"), std::string(""), std::string("\\"),
        std::string("\\\\Seen"), std::string("(Seen)"), std::string("a\"b"), std::string("*"),
        std::string("50%"), std::string("{3}"), std::string("x]"), std::string("caf\xc3\xa9"),
        std::string("tab\tbed")}) {
    auto f = mail::flag_list_text({"Seen", bad});
    ASSERT_FALSE(f.ok()) << bad;
    EXPECT_EQ(f.error().text(), "validate: invalid flag `" + bad + "`");
  }
}

// Texts are joined without being parsed as numbers: "007" keeps its zeros and the repeated "7"
// stays. An empty list succeeds with an empty text.
TEST(UidSetText, JoinsDecimalUidsInTheirOrder) {
  EXPECT_EQ(*mail::uid_set_text({"12", "15", "7"}), "12,15,7");
  EXPECT_EQ(*mail::uid_set_text({"42"}), "42");
  EXPECT_EQ(*mail::uid_set_text({"7", "7", "007"}), "7,7,007");
  EXPECT_EQ(*mail::uid_set_text({}), "");
}

TEST(QuoteMailboxName, EscapesBackslashesThenQuotes) {
  EXPECT_EQ(*mail::quote_mailbox_name("INBOX"), "\"INBOX\"");
  EXPECT_EQ(*mail::quote_mailbox_name("Old\\Mail"), "\"Old\\\\Mail\"");
  EXPECT_EQ(*mail::quote_mailbox_name("say \"hi\""), "\"say \\\"hi\\\"\"");
  // Backslashes have to be doubled first. With quotes first, \" would become \\" and then \\\\",
  // whose quote is no longer escaped and would end the string.
  EXPECT_EQ(*mail::quote_mailbox_name("\\\""), "\"\\\\\\\"\"");
  // A name already in modified UTF-7 passes as it stands; its "&" is not encoded again.
  EXPECT_EQ(*mail::quote_mailbox_name("&AMQ-rger"), "\"&AMQ-rger\"");
  EXPECT_EQ(*mail::quote_mailbox_name(""), "\"\"");
  EXPECT_EQ(*mail::quote_search_text("a \"b\""), "\"a \\\"b\\\"\"");
}

TEST(CommandTexts, RefuseWhatWouldChangeTheCommand) {
  // The length is given because a construction from the bare literal would stop at the NUL and
  // leave "a".
  const std::string nul("a\0b", 3);
  for (const std::string& bad :
       {std::string("a\r\nb"), std::string("a\nb"), std::string("a\rb"), nul}) {
    // These texts get their own message, not the "invalid flag" one, so the line-break check has
    // to win over the flag character check.
    auto f = mail::flag_list_text({"Seen", bad});
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().text(), "validate: flag holds a carriage return, line feed or NUL");
    auto m = mail::quote_mailbox_name(bad);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().text(), "validate: mailbox name holds a carriage return, line feed or NUL");
    auto s = mail::quote_search_text(bad);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, platform::imap::ErrorKind::Validate);
  }
  // "1:*", "*" and "1,2" are valid IMAP sets but not single UIDs; letting one through would make
  // the command reach messages the caller didn't list.
  for (const std::string& bad :
       {std::string("1:*"), std::string("*"), std::string("1,2"), std::string(""),
        std::string("12 "), std::string("-1"), std::string("3\r\nA1 EXPUNGE")}) {
    auto u = mail::uid_set_text({"5", bad});
    ASSERT_FALSE(u.ok()) << bad;
    EXPECT_EQ(u.error().kind, platform::imap::ErrorKind::Validate);
    EXPECT_EQ(u.error().text().rfind("validate: invalid UID `", 0), 0u);
  }
}

}  // namespace
}  // namespace zelvo::mail
