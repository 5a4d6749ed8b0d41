// Table tests of the response parser: raw responses in, parsed responses out (in their debug
// form), and responses that must be refused with a parse error rather than misread.
#include <gtest/gtest.h>

#include <string>

#include "platform/imap/parser.h"

namespace zelvo::platform::imap {
namespace {

struct Row {
  const char* raw;
  const char* parsed;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.raw;
}

class ParsesTo : public ::testing::TestWithParam<Row> {};

TEST_P(ParsesTo, Row) {
  const Row& row = GetParam();
  auto r = parse_response(row.raw);
  ASSERT_TRUE(r.ok()) << row.raw << " -> " << r.error().text();
  EXPECT_EQ(to_debug_string(*r), row.parsed) << row.raw;
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ParsesTo,
    ::testing::Values(
        // Greetings and status responses.
        Row{"* OK IMAP4rev1 Service Ready\r\n", "* OK IMAP4rev1 Service Ready"},
        Row{"* PREAUTH IMAP4rev1 server logged in as Smith\r\n",
            "* PREAUTH IMAP4rev1 server logged in as Smith"},
        Row{"* BYE Autologout; idle for too long\r\n", "* BYE Autologout; idle for too long"},
        Row{"* ok lower-case status\r\n", "* OK lower-case status"},
        Row{"A1 OK LOGIN completed\r\n", "A1 OK LOGIN completed"},
        Row{"A2 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n",
            "A2 NO [AUTHENTICATIONFAILED] Authentication failed."},
        Row{"A3 BAD Error in IMAP command: Unknown command.\r\n",
            "A3 BAD Error in IMAP command: Unknown command."},
        Row{"A4 OK\r\n", "A4 OK "}, Row{"A5 OK \r\n", "A5 OK "},
        Row{"tag.with-chars OK done\r\n", "tag.with-chars OK done"},
        Row{"A6 OK done\n", "A6 OK done"}, Row{"A7 OK done", "A7 OK done"},
        // Response codes.
        Row{"* OK [UIDVALIDITY 3857529045] UIDs valid\r\n",
            "* OK [UIDVALIDITY 3857529045] UIDs valid"},
        Row{"* OK [UIDNEXT 4392] Predicted next UID\r\n", "* OK [UIDNEXT 4392] Predicted next UID"},
        Row{"* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited\r\n",
            "* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited"},
        Row{"* OK [HIGHESTMODSEQ 715194045007] Highest\r\n",
            "* OK [HIGHESTMODSEQ 715194045007] Highest"},
        Row{"A8 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\r\n",
            "A8 OK [READ-WRITE] Select completed (0.001 + 0.000 secs)."},
        Row{"A9 OK [APPENDUID 38505 3955] APPEND completed\r\n",
            "A9 OK [APPENDUID 38505 3955] APPEND completed"},
        Row{"A10 OK [COPYUID 38505 304,319:320 3956:3958] Done\r\n",
            "A10 OK [COPYUID 38505 304,319:320 3956:3958] Done"},
        Row{"A11 NO [TRYCREATE] Mailbox doesn't exist: Sent\r\n",
            "A11 NO [TRYCREATE] Mailbox doesn't exist: Sent"},
        Row{"* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ ID ENABLE IDLE AUTH=PLAIN] Ready.\r\n",
            "* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ ID ENABLE IDLE AUTH=PLAIN] Ready."},
        Row{"* OK [ALERT] System shutdown in 10 minutes\r\n",
            "* OK [ALERT] System shutdown in 10 minutes"},
        Row{"* NO [BADCHARSET (UTF-8 US-ASCII)] charset\r\n",
            "* NO [BADCHARSET (UTF-8 US-ASCII)] charset"},
        Row{"A12 OK [CLOSED] Previous mailbox closed.\r\n",
            "A12 OK [CLOSED] Previous mailbox closed."},
        Row{"* OK [UNSEEN 17]\r\n", "* OK [UNSEEN 17] "},
        // Codes whose arguments are free text are kept raw.
        Row{"* OK [REFERRAL imap://user;AUTH=*@SERVER2/] Try elsewhere\r\n",
            "* OK [REFERRAL imap://user;AUTH=*@SERVER2/] Try elsewhere"},
        Row{"* NO [X-ODD \"unterminated] text\r\n", "* NO [X-ODD] text"},
        // Continuations.
        Row{"+ Ready for literal data\r\n", "+ Ready for literal data"},
        Row{"+ idling\r\n", "+ idling"}, Row{"+\r\n", "+ "}, Row{"+ \r\n", "+ "},
        Row{"+ YGgGCSqGSIb3EgECAgIAb1kwV6ADAgEFoQMCAQ8=\r\n",
            "+ YGgGCSqGSIb3EgECAgIAb1kwV6ADAgEFoQMCAQ8="},
        // Message data.
        Row{"* 23 EXISTS\r\n", "* 23 EXISTS"}, Row{"* 0 EXISTS\r\n", "* 0 EXISTS"},
        Row{"* 5 RECENT\r\n", "* 5 RECENT"}, Row{"* 44 EXPUNGE\r\n", "* 44 EXPUNGE"},
        Row{"* 4294967295 EXISTS\r\n", "* 4294967295 EXISTS"},
        Row{"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft $Forwarded)\r\n",
            "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft $Forwarded)"},
        Row{"* CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE\r\n",
            "* CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE"},
        Row{"* SEARCH 2 84 882\r\n", "* SEARCH 2 84 882"}, Row{"* SEARCH\r\n", "* SEARCH"},
        Row{"* SEARCH 2 5 (MODSEQ 917162500)\r\n", "* SEARCH 2 5 (MODSEQ 917162500)"},
        Row{"* ESEARCH (TAG \"A282\") UID MIN 2 COUNT 3 ALL 2,10:11\r\n",
            "* ESEARCH (TAG \"A282\") UID MIN 2 COUNT 3 ALL 2,10:11"},
        Row{"* STATUS blurdybloop (MESSAGES 231 UIDNEXT 44292)\r\n",
            "* STATUS blurdybloop (MESSAGES 231 UIDNEXT 44292)"},
        Row{"* VANISHED (EARLIER) 300:310,405,411\r\n", "* VANISHED (EARLIER) 300:310,405,411"},
        Row{"* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n", "* NAMESPACE ((\"\" \"/\")) NIL NIL"},
        Row{"* ENABLED CONDSTORE\r\n", "* ENABLED CONDSTORE"},
        Row{"* ID (\"name\" \"Dovecot\")\r\n", "* ID (\"name\" \"Dovecot\")"},
        // LIST: quoted, atom, literal and bracketed names; NIL delimiter.
        Row{"* LIST (\\HasNoChildren) \"/\" INBOX\r\n", "* LIST (\\HasNoChildren) \"/\" INBOX"},
        Row{"* LIST (\\HasNoChildren \\Sent) \"/\" \"Sent Items\"\r\n",
            "* LIST (\\HasNoChildren \\Sent) \"/\" \"Sent Items\""},
        Row{"* LIST () \"/\" \"Old\\\\Mail \\\"x\\\"\"\r\n",
            "* LIST () \"/\" \"Old\\\\Mail \\\"x\\\"\""},
        Row{"* LIST (\\Noselect) NIL \"\"\r\n", "* LIST (\\Noselect) NIL \"\""},
        Row{"* LIST () \"/\" {8}\r\nfoo\r\nbar\r\n", "* LIST () \"/\" \"foo\r\nbar\""},
        Row{"* LIST (\\HasChildren) \"/\" [Gmail]/All\r\n",
            "* LIST (\\HasChildren) \"/\" [Gmail]/All"},
        Row{"* LIST () \".\" a]b\r\n", "* LIST () \".\" a]b"},
        Row{"* LIST () \"/\" 007\r\n", "* LIST () \"/\" 007"},
        Row{"* LIST () \"/\" &AMQ-rger\r\n", "* LIST () \"/\" &AMQ-rger"},
        // FETCH: numbers, flags, strings, NIL, literals, sections, partial ranges.
        Row{"* 12 FETCH (FLAGS (\\Seen) UID 4827313)\r\n",
            "* 12 FETCH (FLAGS (\\Seen) UID 4827313)"},
        Row{"* 1 FETCH (FLAGS ())\r\n", "* 1 FETCH (FLAGS ())"},
        Row{"* 1 FETCH (UID 7 RFC822.SIZE 44827 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\")\r\n",
            "* 1 FETCH (UID 7 RFC822.SIZE 44827 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\")"},
        Row{"* 2 FETCH (BODY[] {5}\r\nhello)\r\n", "* 2 FETCH (BODY[] \"hello\")"},
        Row{"* 2 FETCH (BODY[] {0}\r\n)\r\n", "* 2 FETCH (BODY[] \"\")"},
        Row{"* 2 FETCH (BODY[] {10}\r\n)\r\n(\"{3}\r\n)\r\n",
            "* 2 FETCH (BODY[] \")\r\n(\\\"{3}\r\n\")"},
        Row{"* 3 FETCH (BODY[HEADER.FIELDS (DATE FROM)] {4}\r\nab\r\n UID 9)\r\n",
            "* 3 FETCH (BODY[HEADER.FIELDS (DATE FROM)] \"ab\r\n\" UID 9)"},
        Row{"* 3 FETCH (BODY[1.2.MIME]<0> \"x\")\r\n", "* 3 FETCH (BODY[1.2.MIME]<0> \"x\")"},
        Row{"* 3 FETCH (BODY[HEADER.FIELDS (\"X-A]\")] NIL)\r\n",
            "* 3 FETCH (BODY[HEADER.FIELDS (\"X-A]\")] NIL)"},
        Row{"* 3 FETCH (BODY[] {3+}\r\nabc)\r\n", "* 3 FETCH (BODY[] \"abc\")"},
        Row{"* 4 FETCH (MODSEQ (12121231000) UID 3)\r\n", "* 4 FETCH (MODSEQ (12121231000) UID 3)"},
        Row{"* 5 FETCH (X-GM-LABELS (\\Inbox \"Two Words\") UID 1)\r\n",
            "* 5 FETCH (X-GM-LABELS (\\Inbox \"Two Words\") UID 1)"},
        Row{"* 6 FETCH (ENVELOPE (\"Wed, 17 Jul 1996 02:23:25 -0700 (PDT)\" \"IMAP4rev1 WG "
            "mtg summary\" ((\"Terry Gray\" NIL \"gray\" \"cac.washington.edu\")) NIL NIL "
            "((NIL NIL \"imap\" \"cac.washington.edu\")) NIL NIL NIL "
            "\"<B27397-0100000@cac.washington.edu>\"))\r\n",
            "* 6 FETCH (ENVELOPE (\"Wed, 17 Jul 1996 02:23:25 -0700 (PDT)\" \"IMAP4rev1 WG mtg "
            "summary\" ((\"Terry Gray\" NIL \"gray\" \"cac.washington.edu\")) NIL NIL ((NIL NIL "
            "\"imap\" \"cac.washington.edu\")) NIL NIL NIL "
            "\"<B27397-0100000@cac.washington.edu>\"))"},
        // Multipart bodies put their parts side by side without spaces.
        Row{"* 7 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL "
            "\"7BIT\" 1152 23)(\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 4554 73) "
            "\"ALTERNATIVE\"))\r\n",
            "* 7 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL "
            "\"7BIT\" 1152 23) (\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 4554 73) \"ALTERNATIVE\"))"},
        Row{"* 8 FETCH (ENVELOPE (NIL \"caf\xc3\xa9\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n",
            "* 8 FETCH (ENVELOPE (NIL \"caf\xc3\xa9\" NIL NIL NIL NIL NIL NIL NIL NIL))"},
        Row{"* 9 FETCH (UID 1  FLAGS  (\\Seen ) )\r\n", "* 9 FETCH (UID 1 FLAGS (\\Seen))"},
        Row{"* 9 FETCH (UID 12345678901234567890123)\r\n",
            "* 9 FETCH (UID 12345678901234567890123)"},
        Row{"* 9 FETCH (X \"a\\qb\")\r\n", "* 9 FETCH (X \"aqb\")"},
        Row{"* 9 FETCH (nil Nil)\r\n", "* 9 FETCH (NIL NIL)"},
        // Unknown responses keep their values for the caller.
        Row{"* XUNKNOWN a (b c) \"d\"\r\n", "* XUNKNOWN a (b c) \"d\""},
        Row{"* 3 XNUMBERED\r\n", "* 3 XNUMBERED"}));

struct BadRow {
  const char* raw;
  const char* message;  // a part of the error's description
};

void PrintTo(const BadRow& row, std::ostream* os) {
  *os << row.raw;
}

class RefusedWith : public ::testing::TestWithParam<BadRow> {};

TEST_P(RefusedWith, Row) {
  const BadRow& row = GetParam();
  auto r = parse_response(row.raw);
  ASSERT_FALSE(r.ok()) << row.raw << " parsed as " << to_debug_string(*r);
  EXPECT_EQ(r.error().kind, ErrorKind::Parse);
  EXPECT_NE(r.error().text().find(row.message), std::string::npos) << r.error().text();
  EXPECT_EQ(r.error().text().rfind("parse: ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, RefusedWith,
    ::testing::Values(BadRow{"", "empty response"}, BadRow{"\r\n", "expected ' ' after the tag"},
                      BadRow{"*\r\n", "expected ' ' after '*'"},
                      BadRow{"* \r\n", "expected a response name"},
                      BadRow{"A1\r\n", "expected ' ' after the tag"},
                      BadRow{"A1 HELLO there\r\n", "expected OK, NO or BAD"},
                      BadRow{"A1 EXISTS\r\n", "expected OK, NO or BAD"},
                      BadRow{"* 4294967296 EXISTS\r\n", "message number out of range"},
                      BadRow{"* 3\r\n", "expected ' ' after a message number"},
                      BadRow{"* 1 FETCH (UID 1\r\n", "expected ')'"},
                      BadRow{"* 1 FETCH (UID 1))\r\n", "expected a value"},
                      BadRow{"* 1 FETCH (X \"abc)\r\n", "line end inside a quoted string"},
                      BadRow{"* 1 FETCH (X \"abc", "unterminated quoted string"},
                      BadRow{"* 1 FETCH (X \"ab\\", "unterminated quoted string"},
                      BadRow{"* 1 FETCH (X {9}\r\nab)\r\n", "literal is cut short"},
                      BadRow{"* 1 FETCH (X {5 }\r\nabcde)\r\n", "expected '}'"},
                      BadRow{"* 1 FETCH (X {}\r\n)\r\n", "invalid literal size"},
                      BadRow{"* 1 FETCH (X {99999999999}\r\n)\r\n", "invalid literal size"},
                      BadRow{"* 1 FETCH (X {3}abc)\r\n", "expected a line end"},
                      BadRow{"* 1 FETCH (BODY[HEADER (\r\n", "unterminated '['"},
                      BadRow{"* 1 FETCH (BODY[]<0 \"x\")\r\n", "unterminated '<'"},
                      BadRow{"* OK [UIDNEXT 5 text\r\n", "unterminated response code"},
                      BadRow{"A1 OK done\r\nA2 OK more\r\n", "unexpected data after the response"},
                      BadRow{"* OK text {3}\r\nabc\r\n", "unexpected data after the response"}));

TEST(Parser, RefusesListsNestedTooDeeply) {
  std::string deep =
      "* X " + std::string(kMaxListDepth + 1, '(') + std::string(kMaxListDepth + 1, ')') + "\r\n";
  auto r = parse_response(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().detail.find("nested too deeply"), std::string::npos);

  std::string allowed =
      "* X " + std::string(kMaxListDepth, '(') + std::string(kMaxListDepth, ')') + "\r\n";
  EXPECT_TRUE(parse_response(allowed).ok());
}

TEST(Parser, KeepsValueKindsAndNumbers) {
  auto r = parse_response("* 5 FETCH (UID 4827313 X 007 Y \"42\" Z NIL BODY[] {2}\r\nhi)\r\n");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->number, 5u);
  EXPECT_EQ(r->name, "FETCH");
  const Value* uid = fetch_item(*r, "uid");
  ASSERT_NE(uid, nullptr);
  EXPECT_EQ(uid->kind, Value::Kind::Number);
  EXPECT_EQ(uid->number, 4827313u);
  const Value* x = fetch_item(*r, "X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->kind, Value::Kind::Number);
  EXPECT_EQ(x->text, "007");
  EXPECT_EQ(fetch_item(*r, "Y")->kind, Value::Kind::String);
  EXPECT_TRUE(fetch_item(*r, "Z")->is_nil());
  EXPECT_EQ(fetch_item(*r, "BODY[]")->text, "hi");
  EXPECT_EQ(fetch_item(*r, "RFC822.SIZE"), nullptr);
}

TEST(Parser, ReadsLiteral8WithNul) {
  const char raw[] = "* 3 FETCH (BINARY[1] ~{3}\r\na\0b)\r\n";
  auto r = parse_response(std::string_view(raw, sizeof raw - 1));
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(fetch_item(*r, "BINARY[1]")->text, std::string("a\0b", 3));
}

TEST(Parser, ReadsResponseCodeArguments) {
  auto r = parse_response("* OK [PERMANENTFLAGS (\\Deleted \\*)] Limited\r\n");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->code.has_value());
  EXPECT_EQ(r->code->name, "PERMANENTFLAGS");
  ASSERT_EQ(r->code->args.size(), 1u);
  ASSERT_TRUE(r->code->args[0].is_list());
  EXPECT_EQ(r->code->args[0].items[1].text, "\\*");
  EXPECT_EQ(r->code->raw, "(\\Deleted \\*)");
  EXPECT_EQ(r->text, "Limited");

  auto u = parse_response("* OK [UIDVALIDITY 3857529045] UIDs valid\r\n");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(code_number(*u, "UIDVALIDITY"), 3857529045u);
  EXPECT_EQ(code_number(*u, "UIDNEXT"), std::nullopt);
}

TEST(Parser, KeepsLiteralBytesExactly) {
  const char bytes[] = "line1\r\nline2\r\n\0\xff)(\"{9}\r\n\0";
  std::string body(bytes, sizeof bytes - 1);
  std::string raw = "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
  auto r = parse_response(raw);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(fetch_item(*r, "BODY[]")->text, body);
}

}  // namespace
}  // namespace zelvo::platform::imap
