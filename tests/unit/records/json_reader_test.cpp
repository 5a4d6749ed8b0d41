// The text rules of the typed reader: syntax errors with their positions, numbers, strings and
// nesting. Record-specific rules are tested beside each record.
#include "records/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "records/account_config.h"
#include "records/mail_records.h"
#include "records/notify_item.h"
#include "records/token_reply.h"

namespace zelvo::records {
namespace {

// Pairs a malformed token reply with the complete error text it must give, position included,
// since the texts are compared for equality.
struct Case {
  std::string text;
  std::string error;
};

// Reads each text as a token reply and compares the whole error. ASSERT_FALSE in a void helper
// returns from the helper alone, so a text that unexpectedly reads skips the remaining cases here
// while the calling test carries on.
void expect_token_errors(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto read = token_reply_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(JsonTextReader, SyntaxErrorsAndTheirPositions) {
  expect_token_errors({
      {R"({"access_token":"at")", "EOF while parsing an object at line 1 column 20"},
      {R"({"access_token":"at)", "EOF while parsing a string at line 1 column 19"},
      {R"({"access_token":)", "EOF while parsing a value at line 1 column 16"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"access_token" "at"})", "expected `:` at line 1 column 17"},
      {R"({"access_token":"at" "x":1})", "expected `,` or `}` at line 1 column 22"},
      {R"({"access_token":nul})", "expected ident at line 1 column 20"},
      {R"({"access_token":"at","x":tru})", "expected ident at line 1 column 29"},
      {R"({"access_token":"at","x":?})", "expected value at line 1 column 26"},
      {"\xC2\xA0{}", "expected value at line 1 column 1"},
      {R"({"access_token":"a\qt"})", "invalid escape at line 1 column 20"},
      {R"({"access_token":"at","expires_in":01})", "invalid number at line 1 column 36"},
      {R"({"access_token":"at","expires_in":1.})", "invalid number at line 1 column 37"},
      {R"({"access_token":"at","x":-})", "invalid number at line 1 column 27"},
      {R"({"access_token":"at","expires_in":1e999})", "number out of range at line 1 column 39"},
      {R"({"access_token":"at","expires_in":1E400})", "number out of range at line 1 column 39"},
      {"{\"access_token\":\"a\x01t\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
      {R"({"access_token":"at",5:1})", "key must be a string at line 1 column 22"},
      {R"({"access_token":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 23"},
      {R"({"access_token":"\ud800\u0041"})",
       "lone leading surrogate in hex escape at line 1 column 29"},
      {R"({"access_token":"\ud800x"})", "unexpected end of hex escape at line 1 column 24"},
      {R"({"access_token":"at",})", "trailing comma at line 1 column 22"},
      {R"({"access_token":"at"}})", "trailing characters at line 1 column 22"},
      {"{\n\"access_token\":\n\"at\",\n\"expires_in\":\n true}",
       "invalid type: boolean `true`, expected u64 at line 5 column 5"},
  });
  // List syntax needs a reader whose top level is an array, so these texts go through the address
  // list instead of the token reply.
  struct ListCase {
    std::string text, error;
  };
  // In `[["a","b"],]` the inner array fills columns 2 to 10 and the comma is 11, yet the error
  // points at the closing bracket in column 12, the byte that shows the comma was trailing.
  const ListCase lists[] = {
      {R"([{"name":"a","email":"b"})", "EOF while parsing a list at line 1 column 25"},
      {R"([["a","b"] ["c","d"]])", "expected `,` or `]` at line 1 column 12"},
      {R"([["a","b"],])", "trailing comma at line 1 column 12"},
  };
  for (const auto& c : lists) {
    auto read = address_list_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// The key `x` is not a field of the token reply, so its value is walked and dropped. Its errors
// differ from those of values that are read: a comma before the closing bracket is `expected
// value` in a skipped array and `key must be a string` in a skipped object, where a read list or
// record says `trailing comma`.
TEST(JsonTextReader, ValuesOfUndeclaredKeysAreCheckedButNotKept) {
  auto read = token_reply_from_json(
      "\t\r\n {\"access_token\":\"\\ud83d\\ude00\\/\","
      "\"x\":[1,{\"y\":[true,false,null,\"s\\n\",-2.5e-3,{}]}]} \t\r\n");
  ASSERT_TRUE(read.ok()) << read.error();
  // The surrogates d83d and de00 combine as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is the
  // four UTF-8 bytes F0 9F 98 80.
  EXPECT_EQ(read->access_token, "\xF0\x9F\x98\x80/");
  expect_token_errors({
      {R"({"access_token":"at","x":[1,]})", "expected value at line 1 column 29"},
      {R"({"access_token":"at","x":{"a":1,}})", "key must be a string at line 1 column 33"},
      {R"({"access_token":"at","x":{"a" 1}})", "expected `:` at line 1 column 31"},
      {R"({"access_token":"at","x":[1 2]})", "expected `,` or `]` at line 1 column 29"},
      {R"({"access_token":"at","x":"\uZZZZ"})", "invalid escape at line 1 column 32"},
      {R"({"access_token":"at","x":[[[)", "EOF while parsing a list at line 1 column 28"},
  });
}

// A skipped value follows the same grammar as a read one, but nothing judges its value: a number
// beyond a double, a lone surrogate or bytes that are not UTF-8 pass, and text that ends inside a
// skipped number is an invalid number rather than the end of a value.
TEST(JsonTextReader, SkippedValuesAreCheckedForGrammarOnly) {
  // 400 digits lie far beyond the largest double, about 1.8e308, so a reader that converted the
  // number would have to refuse it.
  const std::string big(400, '9');
  // Each text is spliced in unquoted as the value of `x`, so the string cases carry their own
  // quotes.
  for (const std::string& x : {std::string("1e999"), big, big + ".5e3", std::string("-0.5E-999"),
                               std::string(R"("\udc00")"), std::string(R"("\ud800x")"),
                               std::string("\"caf\xe9\""), std::string(R"({"\udc00x":1})")}) {
    auto read = token_reply_from_json(R"({"access_token":"at","x":)" + x + "}");
    EXPECT_TRUE(read.ok()) << x << ": " << read.error();
  }
  // Skipped values begin at column 26, after the 25 bytes of `{"access_token":"at","x":`. A
  // cut-off `1.` therefore ends at 27 and is an invalid number, while the same `1.` under
  // `expires_in` is the end of a value.
  expect_token_errors({
      {R"({"access_token":"at","x":-)", "invalid number at line 1 column 26"},
      {R"({"access_token":"at","x":1.)", "invalid number at line 1 column 27"},
      {R"({"access_token":"at","x":1e+)", "invalid number at line 1 column 28"},
      {R"({"access_token":"at","x":1.x})", "invalid number at line 1 column 28"},
      {R"({"access_token":"at","x":-01})", "invalid number at line 1 column 28"},
      {R"({"access_token":"at","x":"ab)", "EOF while parsing a string at line 1 column 28"},
      {R"({"access_token":"at","x":{"\q":1}})", "invalid escape at line 1 column 29"},
      {"{\"access_token\":\"at\",\"x\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 27"},
      // The same texts where a value is read.
      {R"({"access_token":"at","expires_in":1.)", "EOF while parsing a value at line 1 column 36"},
      {R"({"access_token":"at","expires_in":1e)", "EOF while parsing a value at line 1 column 36"},
      {"{\"access_token\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
  });
}

// A number stays an integer only if it has no fraction or exponent, is not `-0` and fits 64 bits;
// otherwise it becomes a double and fails as a wrong type. 18446744073709551616 is 2^64, one past
// the u64 maximum, and -9223372036854775809 is one below the i64 minimum. Underflow is no error:
// 1e-400 reads as 0.0, whereas 1E400 is out of range. Doubles are printed plainly or with an
// exponent depending on size, so 1e3 appears as `1000.0` but 1e16 as `1e16`.
TEST(JsonTextReader, NumbersFoundWhereAnotherTypeWasExpected) {
  expect_token_errors({
      {R"({"access_token":"at","expires_in":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 37"},
      {R"({"access_token":"at","expires_in":-0})",
       "invalid type: floating point `-0.0`, expected u64 at line 1 column 36"},
      {R"({"access_token":"at","expires_in":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 54"},
      {R"({"access_token":"at","expires_in":0e999999999999})",
       "invalid type: floating point `0.0`, expected u64 at line 1 column 48"},
      {R"({"access_token":"at","expires_in":1e-400})",
       "invalid type: floating point `0.0`, expected u64 at line 1 column 40"},
      {R"({"access_token":"at","expires_in":0.0001})",
       "invalid type: floating point `0.0001`, expected u64 at line 1 column 40"},
      {R"({"access_token":"at","expires_in":1e-7})",
       "invalid type: floating point `1e-7`, expected u64 at line 1 column 38"},
      {R"({"access_token":"at","expires_in":1e16})",
       "invalid type: floating point `1e16`, expected u64 at line 1 column 38"},
      {R"({"access_token":"at","expires_in":123.25e1})",
       "invalid type: floating point `1232.5`, expected u64 at line 1 column 42"},
      {R"({"access_token":-9223372036854775808})",
       "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 36"},
      {R"({"access_token":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected a string at line 1 column "
       "36"},
  });
}

// A string placed in a u64 field makes the reader quote it back. The value is parsed beforehand,
// so the JSON escapes are already decoded and those in the error are produced afresh by the
// reader.
TEST(JsonTextReader, UnexpectedStringsAreQuotedWithEscapes) {
  auto error_for = [](const std::string& raw) {
    // `raw` goes between quotes inside JSON text, so it must be valid JSON string content; parse
    // throws otherwise.
    auto read = notify_item_from_value(nlohmann::json::parse(
        R"({"id":"n","kind":"k","title":"t","auto_dismiss_ms":")" + raw + "\"}"));
    // A successful read returns a marker text, which shows up as a mismatch without asking a good
    // result for its error.
    return read.ok() ? std::string("read") : read.error();
  };
  EXPECT_EQ(error_for(R"(a\"b\\c\/)"), R"(invalid type: string "a\"b\\c/", expected u64)");
  EXPECT_EQ(error_for(R"(\t\r\n\u0000\u0007\u007f\u0085')"),
            R"(invalid type: string "\t\r\n\0\u{7}\u{7f}\u{85}'", expected u64)");
  // Visible characters such as é and the emoji are kept, while special spaces, the soft hyphen and
  // private-use characters are escaped because they would be invisible or ambiguous in a message.
  EXPECT_EQ(error_for(R"(é\u00a0\u2028\u200b\u00ad\ue000😀)"),
            R"(invalid type: string "é\u{a0}\u{2028}\u{200b}\u{ad}\u{e000}😀", expected u64)");
  // Combining marks are escaped as well, so U+0300 does not merge with the letter before it.
  EXPECT_EQ(error_for(R"(a\u0300\ufe0f\uffff)"),
            R"(invalid type: string "a\u{300}\u{fe0f}\u{ffff}", expected u64)");
}

// The byte E9 opens a three-byte UTF-8 sequence that the closing quote cuts short. The bad byte is
// column 21 but the error names 22, the closing quote.
TEST(JsonTextReader, StringsThatAreNotUtf8AreRefused) {
  auto read = token_reply_from_json("{\"access_token\":\"caf\xe9\"}");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "invalid unicode code point at line 1 column 22");
  // Outside strings the byte is simply not JSON.
  read = token_reply_from_json("{\"access_token\":\"at\"}\xff");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "trailing characters at line 1 column 22");
}

// Attachment lists nest through attached messages: three levels of brackets per message.
std::string nested_attachments(int depth) {
  // Ends the recursion with an empty list, which still adds one bracket level, so depth n opens 3n
  // + 1 brackets.
  if (depth == 0) return "[]";
  return R"([{"id":"1","filename":"f","content_type":"c","size":1,"inner_email":{"subject":"s",)"
         R"("from":"f","to":"t","cc":"c","date":"d","html_body":"h","text_body":"t",)"
         R"("attachments":)" +
         nested_attachments(depth - 1) + "}}]";
}

TEST(JsonTextReader, NestingStopsAtTheRecursionLimit) {
  // 42 messages open 3 * 42 + 1 = 127 brackets, the deepest nesting that is accepted.
  auto read = attachment_infos_from_json(nested_attachments(42));
  ASSERT_TRUE(read.ok()) << read.error();
  read = attachment_infos_from_json(nested_attachments(43));
  ASSERT_FALSE(read.ok());
  // Each level puts 169 bytes before the next list, so 42 levels take 7098 bytes. The next `[` is
  // the 127th open bracket and the `{` after it, at byte 7100, is the 128th and is refused.
  EXPECT_EQ(read.error(), "recursion limit exceeded at line 1 column 7100");
  // Skipped values are not limited and do not recurse.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto skipped = token_reply_from_json(R"({"access_token":"at","x":)" + deep + "}");
  EXPECT_TRUE(skipped.ok()) << skipped.error();
}

// A variant may be given as its name or as a map whose single key is the name and whose value is
// null. Names are matched by exact case.
TEST(JsonValueReader, EnumerationForms) {
  struct ValueCase {
    nlohmann::json value;
    std::string error;
  };
  const std::string_view variants[] = {"standard"};
  const ValueCase cases[] = {
      {"standard", ""},
      {nlohmann::json::parse(R"({"standard":null})"), ""},
      {"Standard", "unknown variant `Standard`, expected `standard`"},
      {nlohmann::json::parse(R"({"standard":1})"), "invalid type: integer `1`, expected unit"},
      {nlohmann::json::parse(R"({"standard":null,"x":1})"),
       "invalid value: map, expected map with a single key"},
      {nlohmann::json::object(), "invalid value: map, expected map with a single key"},
      {nullptr, "invalid type: null, expected string or map"},
      {nlohmann::json::array(), "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    // Starts outside the range of valid indexes, so the check for 0 passes only if the reader
    // really stored the index.
    std::size_t index = 99;
    auto st = read_json_value(
        c.value, [&](Deserializer& d) { return d.read_unit_variant(variants, index); });
    // An empty error text marks a case that must read.
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << c.value.dump() << ": " << st.error().text();
      EXPECT_EQ(index, 0u);
    } else {
      ASSERT_FALSE(st.ok()) << c.value.dump();
      EXPECT_EQ(st.error().text(), c.error) << c.value.dump();
    }
  }
}

// The templates also work for plain lists, numbers and optionals without a record around them.
// 4294967296 is 2^32, one past the u32 maximum: an integer outside the target range is an invalid
// value, not an invalid type.
TEST(JsonReader, GenericListsAndNumbers) {
  auto flags = from_json_text<std::vector<std::string>>(R"(["Seen","Flagged"])");
  ASSERT_TRUE(flags.ok());
  EXPECT_EQ(*flags, (std::vector<std::string>{"Seen", "Flagged"}));
  auto count = from_json_value<uint32_t>(nlohmann::json(4294967296u));
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "invalid value: integer `4294967296`, expected u32");
  auto negative = from_json_value<uint16_t>(nlohmann::json(-3));
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error(), "invalid value: integer `-3`, expected u16");
  // There are two layers here: the result is ok, and the optional inside it is empty because the
  // text was null.
  auto maybe = from_json_text<std::optional<int64_t>>(" null ");
  ASSERT_TRUE(maybe.ok());
  EXPECT_EQ(*maybe, std::nullopt);
}

}  // namespace
}  // namespace zelvo::records
