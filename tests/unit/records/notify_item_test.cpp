/*
 * Checks the reading and writing of notification items and the reading of token replies. Items are
 * read from a parsed JSON value and written as text, so the round trip parses the text again in
 * between, and their errors have no position. Token replies are read straight from text, so their
 * errors end with a line and column. Both readers ignore unknown keys and treat null as unset only
 * for optional fields.
 */
#include "records/notify_item.h"

#include <gtest/gtest.h>

#include <string>

#include "records/token_reply.h"

namespace zelvo::records {
namespace {

using nlohmann::json;

// Unset optionals are written as null, unlike in attachment records, so the output has the same 13
// keys whatever was read.
TEST(NotifyItem, MinimalItemReadsWithDefaultsAndWritesAll13Keys) {
  auto read = notify_item_from_value(json::parse(R"({"id":"n1","kind":"mail","title":"T"})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->persistent);
  EXPECT_TRUE(read->actions.empty());
  EXPECT_EQ(read->starts_at, std::nullopt);
  EXPECT_EQ(notify_item_to_json(*read),
            R"({"id":"n1","kind":"mail","title":"T","body":null,"meta":null,"avatar_id":null,)"
            R"("persistent":false,"auto_dismiss_ms":null,"actions":[],"route":null,)"
            R"("join_url":null,"starts_at":null,"accent":null})");
}

// The number 18446744073709551615 is the u64 maximum and must survive unrounded. `joinUrl` is an
// unknown key, so `join_url` stays unset and is written as null.
TEST(NotifyItem, FullItemPassesThroughAndCamelCaseKeysAreDropped) {
  auto read = notify_item_from_value(json::parse(R"({"id":"n2","kind":"call","title":"Call",
    "body":"b","meta":"m","avatar_id":"av","persistent":true,"auto_dismiss_ms":18446744073709551615,
    "actions":["join","dismiss"],"route":"/chat/1","joinUrl":"https://x","receivedAt":5,
    "starts_at":-1,"accent":"1, 2, 3"})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->join_url, std::nullopt);
  EXPECT_EQ(read->starts_at, -1);
  EXPECT_EQ(notify_item_to_json(*read),
            R"({"id":"n2","kind":"call","title":"Call","body":"b","meta":"m","avatar_id":"av",)"
            R"("persistent":true,"auto_dismiss_ms":18446744073709551615,)"
            R"("actions":["join","dismiss"],"route":"/chat/1","join_url":null,"starts_at":-1,)"
            R"("accent":"1, 2, 3"})");
  auto reread = notify_item_from_value(json::parse(notify_item_to_json(*read)));
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(*reread, *read);
}

TEST(NotifyItem, ReaderErrorTexts) {
  struct Case {
    std::string field_json, error;
  };
  // 9223372036854775808 is 2^63, one past the i64 maximum, so it is an invalid value, while 1.5 is
  // no integer and is an invalid type.
  const Case cases[] = {
      {R"("persistent":null)", "invalid type: null, expected a boolean"},
      {R"("auto_dismiss_ms":-1)", "invalid value: integer `-1`, expected u64"},
      {R"("starts_at":9223372036854775808)",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("starts_at":1.5)", "invalid type: floating point `1.5`, expected i64"},
      {R"("actions":["a",1])", "invalid type: integer `1`, expected a string"},
      {R"("actions":null)", "invalid type: null, expected a sequence"},
  };
  // The field under test joins the three required keys, so no error about an absent key can hide
  // the one expected.
  for (const auto& c : cases) {
    auto read = notify_item_from_value(
        json::parse(R"({"id":"n","kind":"k","title":"t",)" + c.field_json + "}"));
    ASSERT_FALSE(read.ok()) << c.field_json;
    EXPECT_EQ(read.error(), c.error) << c.field_json;
  }
  auto no_kind = notify_item_from_value(json::parse(R"({"id":"n","title":"t"})"));
  ASSERT_FALSE(no_kind.ok());
  EXPECT_EQ(no_kind.error(), "missing field `kind`");
  auto not_object = notify_item_from_value(json("n"));
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(), R"(invalid type: string "n", expected struct NotifyItem)");
}

// `token_type` and `scope` are skipped, and a null `expires_in` reads the same as an absent one.
TEST(TokenReply, ReadsTheFieldsItKnows) {
  auto read = token_reply_from_json(
      R"({"access_token":"at","token_type":"Bearer","scope":"a b","expires_in":3600})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, (TokenReply{"at", std::nullopt, 3600}));
  read = token_reply_from_json(R"( {"access_token":"at","refresh_token":"rt","expires_in":null} )");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, (TokenReply{"at", "rt", std::nullopt}));
}

TEST(TokenReply, ReaderErrorsCarryThePositionAndNameTheRecordR) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {R"({"access_token":"at","expires_in":"3600"})",
       R"(invalid type: string "3600", expected u64 at line 1 column 40)"},
      {R"({"token_type":"Bearer","expires_in":3600})",
       "missing field `access_token` at line 1 column 41"},
      {R"({"access_token":"at","expires_in":-5})",
       "invalid value: integer `-5`, expected u64 at line 1 column 36"},
      {R"({"access_token":"at","expires_in":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 37"},
      {"<html>error</html>", "expected value at line 1 column 1"},
      {"{\"access_token\":\"at\"}\n\n{}", "trailing characters at line 3 column 1"},
      {"[]", "invalid length 0, expected struct R with 3 elements at line 1 column 2"},
      {R"("at")", R"(invalid type: string "at", expected struct R at line 1 column 4)"},
  };
  for (const auto& c : cases) {
    auto read = token_reply_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace zelvo::records
