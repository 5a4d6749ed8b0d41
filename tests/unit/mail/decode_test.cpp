// Decoding of FETCH data into record fields: envelope addresses, flag names, encoded words.
#include <gtest/gtest.h>

#include "mail/imap/decode.h"
#include "platform/imap/parser.h"

namespace zelvo::mail {
namespace {

using platform::imap::parse_response;
using platform::imap::Response;
using platform::imap::Value;
using records::Address;

// A line that does not parse is recorded as a failure, and an empty Response is returned, so the
// calling test goes on without touching a missing result.
Response fetch(const std::string& raw) {
  auto r = parse_response(raw);
  EXPECT_TRUE(r.ok()) << raw;
  return r.ok() ? *r : Response{};
}

// The value of a one-item FETCH response "* 1 FETCH (X <list>)".
Value list_value(const std::string& list) {
  Response r = fetch("* 1 FETCH (X " + list + ")\r\n");
  // items[0] is the name X and items[1] the list. The check for empty data covers a failed parse,
  // where there is nothing to index.
  return r.data.empty() ? Value{} : r.data[0].items[1];
}

TEST(FetchFlagNames, MapsSystemFlagsAndKeepsTheRest) {
  EXPECT_EQ(mail::fetch_flag_names(fetch("* 1 FETCH (FLAGS (\\Seen \\Flagged $Forwarded))\r\n")),
            (std::vector<std::string>{"Seen", "Flagged", "$Forwarded"}));
  // System flags lose their backslash and \* becomes MayCreate. The comparison respects case, so
  // \SEEN is not recognised and keeps both its backslash and its spelling.
  EXPECT_EQ(
      mail::fetch_flag_names(fetch("* 1 FETCH (FLAGS (\\* \\SEEN \\Recent \\Draft \\Deleted "
                                   "\\Answered))\r\n")),
      (std::vector<std::string>{"MayCreate", "\\SEEN", "Recent", "Draft", "Deleted", "Answered"}));
  EXPECT_EQ(mail::fetch_flag_names(fetch("* 1 FETCH (UID 3 FLAGS ())\r\n")),
            std::vector<std::string>{});
  // Two FLAGS items in one response are joined in their order; the later one does not replace the
  // earlier.
  EXPECT_EQ(mail::fetch_flag_names(fetch("* 1 FETCH (FLAGS (\\Seen) UID 3 FLAGS (a))\r\n")),
            (std::vector<std::string>{"Seen", "a"}));
  EXPECT_EQ(mail::fetch_flag_names(fetch("* 1 FETCH (UID 3)\r\n")), std::vector<std::string>{});
  // An untagged FLAGS response lists what a mailbox offers and not what a message carries, so it
  // yields nothing.
  EXPECT_EQ(mail::fetch_flag_names(fetch("* FLAGS (\\Seen)\r\n")), std::vector<std::string>{});
}

TEST(EnvelopeAddresses, BuildsNamesAndEmails) {
  struct Row {
    std::string list;
    std::vector<Address> addresses;
  };
  // Each entry is name, route, mailbox and host. Commas, quotes, angle brackets, semicolons,
  // colons and backslashes drop out of the name, and runs of white space, the no-break space
  // included, shrink to one blank: "Doe, John" becomes "Doe John". A name that repeats the address
  // comes out empty. The @ is written only when there is a host, so a missing host gives "local"
  // and a missing mailbox "@host".
  const std::vector<Row> rows = {
      {"NIL", {}},
      {"((NIL NIL \"john\" \"example.com\"))", {{"", "john@example.com"}}},
      {"((\"Terry Gray\" NIL \"gray\" \"cac.washington.edu\"))",
       {{"Terry Gray", "gray@cac.washington.edu"}}},
      {"((\"Doe, John\" NIL \"john\" \"example.com\"))", {{"Doe John", "john@example.com"}}},
      {"((\"  \\\"Quoted\\\" <Name>;:\\\\  x \" NIL \"q\" \"h\"))", {{"Quoted Name x", "q@h"}}},
      {"((\"john@example.com\" NIL \"john\" \"example.com\"))", {{"", "john@example.com"}}},
      {"((\"=?UTF-8?B?w6RwZmVs?= M\xc3\xbcller\" NIL \"a\" \"b\"))",
       {{"\xc3\xa4pfel M\xc3\xbcller", "a@b"}}},
      {"((\"=?ISO-8859-1?Q?Andr=E9?= Pirard\" NIL \"PIRARD\" \"vm1.ulg.ac.be\"))",
       {{"Andr\xc3\xa9 Pirard", "PIRARD@vm1.ulg.ac.be"}}},
      {"((\"Bad \xff byte\" NIL \"x\" \"y\"))", {{"Bad \xef\xbf\xbd byte", "x@y"}}},
      {"((NIL NIL \"local\" NIL))", {{"", "local"}}},
      {"((NIL NIL \"local\" \"\"))", {{"", "local"}}},
      {"((NIL NIL NIL \"host\"))", {{"", "@host"}}},
      // A group: its start (host NIL) and its end (all NIL) are entries too.
      {"((NIL NIL \"team\" NIL)(\"A\" NIL \"a\" \"x.org\")(NIL NIL NIL NIL))",
       {{"", "team"}, {"A", "a@x.org"}, {"", ""}}},
      {"((\"Tab\tand\xc2\xa0nbsp\" NIL \"t\" \"h\"))", {{"Tab and nbsp", "t@h"}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mail::envelope_addresses(list_value(row.list)), row.addresses) << row.list;
  }
}

TEST(DecodeHeaderWords, DecodesEncodedWordsOnly) {
  struct Row {
    std::string in;
    std::string out;
  };
  // White space between two encoded words disappears, but next to plain text it stays. In
  // =e4=FF_=zz the bytes e4 and ff are converted from ISO-8859-1, the underscore is a blank, and
  // =zz stays because it is not hexadecimal. The split character comes from 6f 62 c3 and a4 72: c3
  // and a4 form a valid character only once joined, so neither half may be converted alone.
  // Unknown encodings and unterminated words are left as they stand.
  const std::vector<Row> rows = {
      {"Plain subject", "Plain subject"},
      {"  spaces kept  ", "  spaces kept  "},
      {"=?UTF-8?B?w6Q=?=", "\xc3\xa4"},
      {"Re: =?utf-8?q?caf=C3=A9?= time", "Re: caf\xc3\xa9 time"},
      {"=?UTF-8?B?w6Q=?= =?UTF-8?B?w7Y=?=", "\xc3\xa4\xc3\xb6"},
      {"=?ISO-8859-1?Q?a=E4?=", "a\xc3\xa4"},
      {"=?iso-8859-1?q?=e4=FF_=zz?=", "\xc3\xa4\xc3\xbf =zz"},
      // As the converter's C string: the text ends at a NUL.
      {"=?ISO-8859-1?Q?a=00b?=", "a"},
      {"=?ISO-8859-1?Q?=E4?= =?UTF-8?Q?=C3=B6?= =?UTF-8?Q?x?=", "\xc3\xa4\xc3\xb6x"},
      {"100% =? not a word", "100% =? not a word"},
      // Words are decoded one by one (GMime 3.2.13 joins them first and loses the second one).
      {"=?UTF-8?B?SGVsbG8=?= =?UTF-8?B?IHdvcmxk?=", "Hello world"},
      // A character split between two words comes out whole.
      {"=?utf-8?B?b2LD?=\r\n =?utf-8?B?pHI=?=", "ob\xc3\xa4r"},
      {"=?UTF-8?B?w6Q?= x =?UTF-8?Q?a_b?=", "\xc3\xa4 x a b"},
      {"=?UTF-8*de?Q?=C3=A4?=", "\xc3\xa4"},
      {"=?x-unknown?Q?plain?=", "plain"},
      {"=?UTF-8?Q?=FF?=", "\xef\xbf\xbd"},
      {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
      {"=?UTF-8?B?unterminated", "=?UTF-8?B?unterminated"},
  };
  for (const auto& row : rows) {
    // The input is printed on failure, since many of the expected values differ only in bytes that
    // are hard to tell apart.
    EXPECT_EQ(mail::decode_header_words(row.in), row.out) << row.in;
  }
}

}  // namespace
}  // namespace zelvo::mail
