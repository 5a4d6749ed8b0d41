/*
 * Checks that an account record survives the trip to its stored JSON text and back, and pins the
 * exact error texts of the reader. Writing has two forms: text in declared key order, and a JSON
 * value whose keys are sorted. Reading takes an object or an array of values in declared order.
 * Most inputs come from account_text, which edits a fixed minimal record, while full_account
 * supplies a record with the optional fields filled.
 */
#include "records/account_config.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A stored account text of the six required keys; `changes` replace or add raw values.
std::string account_text(const Fields& changes = {}, const std::set<std::string>& dropped = {},
                         const std::string& after = "") {
  // The column numbers in ReaderErrorTexts are counted over these exact keys and values, 142
  // characters with the braces. A longer or shorter value here shifts them.
  const Fields base = {{"id", R"("7d1c3c52-5b5e-4a43-9a51-0d4f5b8a2c11")"},
                       {"name", R"("Home")"},
                       {"account_type", R"("standard")"},
                       {"email", R"("me@example.org")"},
                       {"username", R"("me")"},
                       {"password", R"("pw")"}};
  // A changed value takes the place of the base value, so the key order stays the same. Values are
  // raw JSON: a string must bring its own quotes, which also lets a case put in null or a number.
  auto raw = [&](const std::string& key, const std::string& fallback) {
    for (const auto& [k, v] : changes) {
      if (k == key) return v;
    }
    return fallback;
  };
  std::string text = "{";
  auto add = [&](const std::string& key, const std::string& value) {
    // The opening brace is one character, so a greater size means that a pair has already been
    // written and a comma is due.
    if (text.size() > 1) text += ",";
    text += "\"" + key + "\":" + value;
  };
  for (const auto& [k, v] : base) {
    if (!dropped.count(k)) add(k, raw(k, v));
  }
  // Keys outside the base follow it in the order given. A base key that is both changed and
  // dropped stays out, because this loop passes over it too.
  for (const auto& [k, v] : changes) {
    bool in_base = false;
    for (const auto& b : base) in_base = in_base || b.first == k;
    if (!in_base) add(k, v);
  }
  return text + "}" + after;
}

// Builds a record with values that are easy to lose on the way: a name that needs escapes, a false
// flag and an empty URL that must not turn into null, control characters, and the largest 64-bit
// number. The account type keeps its default.
AccountConfig full_account() {
  AccountConfig c;
  c.id = "0b7e8c1e-2222-4c1a-8f00-000000000002";
  c.name = "Жена \"q\" \\ x\ny";
  c.email = "me@example.org";
  c.imap_host = "imap.example.org";
  c.imap_port = 993;
  c.imap_tls = true;
  c.smtp_host = "smtp.example.org";
  c.smtp_port = 587;
  c.smtp_tls = false;
  c.caldav_url = "";
  c.carddav_url = "https://dav.example.org/card";
  c.vexmo_url = "https://vexmo.example.org";
  c.username = "me";
  c.password = "p\x01\x7f";
  c.oauth2_token = "at";
  c.oauth2_refresh_token = "rt";
  c.oauth2_token_expires_at = 18446744073709551615u;
  c.oauth2_client_id = "cid";
  c.oauth2_client_secret = "cs";
  c.oauth2_token_url = "https://token";
  c.smime_p12_path = "/p.p12";
  c.smime_p12_password = "p12";
  return c;
}

TEST(AccountConfig, RequiredKeysOnlyReadsWithEveryOptionalNoneAndWritesAll23Keys) {
  auto read = account_config_from_json(account_text());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->id, "7d1c3c52-5b5e-4a43-9a51-0d4f5b8a2c11");
  EXPECT_EQ(read->account_type, AccountType::standard);
  // The account type is not set here, so the comparison below also shows that a new record starts
  // as standard.
  AccountConfig expected;
  expected.id = read->id;
  expected.name = "Home";
  expected.email = "me@example.org";
  expected.username = "me";
  expected.password = "pw";
  EXPECT_EQ(*read, expected);
  // Absent options are written as null instead of being left out, so the stored text has the same
  // keys for each record.
  EXPECT_EQ(account_config_to_json(*read),
            R"({"id":"7d1c3c52-5b5e-4a43-9a51-0d4f5b8a2c11","name":"Home",)"
            R"("account_type":"standard","email":"me@example.org","imap_host":null,)"
            R"("imap_port":null,"imap_tls":null,"smtp_host":null,"smtp_port":null,)"
            R"("smtp_tls":null,"caldav_url":null,"carddav_url":null,"vexmo_url":null,)"
            R"("username":"me","password":"pw","oauth2_token":null,)"
            R"("oauth2_refresh_token":null,"oauth2_token_expires_at":null,)"
            R"("oauth2_client_id":null,"oauth2_client_secret":null,"oauth2_token_url":null,)"
            R"("smime_p12_path":null,"smime_p12_password":null})");
}

TEST(AccountConfig, FullRecordRoundTripsThroughTheStoredText) {
  const AccountConfig c = full_account();
  const std::string text = account_config_to_json(c);
  // Escapes as JSON writes them; Cyrillic stays UTF-8 and U+007F is written as it is.
  EXPECT_NE(text.find(R"("name":"Жена \"q\" \\ x\ny")"), std::string::npos) << text;
  EXPECT_NE(text.find("\"password\":\"p\\u0001\x7f\""), std::string::npos) << text;
  // This is 2^64 - 1, which a double or a signed 64-bit integer cannot hold; a detour through
  // either would change the digits.
  EXPECT_NE(text.find(R"("oauth2_token_expires_at":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("imap_tls":true,)"), std::string::npos);
  auto read = account_config_from_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, c);
}

TEST(AccountConfig, ListedValueHasTheSameKeysSortedWithSecrets) {
  const AccountConfig c = full_account();
  // nlohmann::json keeps its keys sorted, so the order here differs from that of the stored text.
  nlohmann::json value = account_config_to_value(c);
  ASSERT_EQ(value.size(), 23u);
  std::vector<std::string> keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  const std::vector<std::string> first_six(keys.begin(), keys.begin() + 6);
  EXPECT_EQ(first_six, (std::vector<std::string>{"account_type", "caldav_url", "carddav_url",
                                                 "email", "id", "imap_host"}));
  EXPECT_EQ(value["password"], "p\x01\x7f");
  EXPECT_EQ(value["smime_p12_password"], "p12");
  EXPECT_EQ(value["imap_port"], 993);
  EXPECT_EQ(account_config_to_value(AccountConfig{})["imap_port"], nullptr);
  // Same content as the stored text, in another key order.
  EXPECT_EQ(value, nlohmann::json::parse(account_config_to_json(c)));
}

TEST(AccountConfig, FieldValuesThatRead) {
  struct Case {
    std::string text;
    std::optional<uint16_t> imap_port;
  };
  // Null and a missing key both read as none, while 0 is a value of its own. 65535 is the largest
  // number that fits the 16-bit field.
  const Case cases[] = {
      {account_text({{"imap_port", "null"}}), std::nullopt},
      {account_text(), std::nullopt},
      {account_text({{"imap_port", "993"}}), 993},
      {account_text({{"imap_port", "65535"}}), 65535},
      {account_text({{"imap_port", " 0 "}}), 0},
  };
  for (const auto& c : cases) {
    auto read = account_config_from_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    EXPECT_EQ(read->imap_port, c.imap_port) << c.text;
  }
  auto max =
      account_config_from_json(account_text({{"oauth2_token_expires_at", "18446744073709551615"}}));
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->oauth2_token_expires_at, 18446744073709551615u);
  // Undeclared keys, whatever their value, are skipped.
  auto extra = account_config_from_json(
      account_text({{"colour", R"({"a":[1,2,{"b":null}],"c":"\u00e9"})"}, {"imapPort", "5"}}));
  ASSERT_TRUE(extra.ok()) << extra.error();
  EXPECT_EQ(extra->imap_port, std::nullopt);
  // The enumeration's object form.
  auto object_form =
      account_config_from_json(account_text({{"account_type", R"({"standard":null})"}}));
  EXPECT_TRUE(object_form.ok());
}

TEST(AccountConfig, ReaderErrorTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The base object ends at column 142. An added imap_port takes that place with its comma, its
  // key and colon fill 143 to 154, and 65536 fills 155 to 159, hence column 159. A wrong value is
  // reported at its last character, a missing key at the closing brace, and a repeated key at the
  // end of its second name. If several keys are missing, the first declared one is named.
  const Case cases[] = {
      {account_text({{"imap_port", "65536"}}),
       "invalid value: integer `65536`, expected u16 at line 1 column 159"},
      {account_text({{"imap_port", R"("993")"}}),
       R"(invalid type: string "993", expected u16 at line 1 column 159)"},
      {account_text({{"imap_port", "993.0"}}),
       "invalid type: floating point `993.0`, expected u16 at line 1 column 159"},
      {account_text({{"imap_port", "true"}}),
       "invalid type: boolean `true`, expected u16 at line 1 column 158"},
      {account_text({{"account_type", R"("Standard")"}}),
       "unknown variant `Standard`, expected `standard` at line 1 column 84"},
      {account_text({{"account_type", "null"}}), "expected value at line 1 column 75"},
      {account_text({}, {"account_type"}), "missing field `account_type` at line 1 column 116"},
      {account_text({{"oauth2_token_expires_at", "-1"}}),
       "invalid value: integer `-1`, expected u64 at line 1 column 170"},
      {account_text({{"imapPort", "993"}}, {"username"}),
       "missing field `username` at line 1 column 141"},
      {account_text({{"password", "null"}}),
       "invalid type: null, expected a string at line 1 column 141"},
      {account_text({}, {}, " x"), "trailing characters at line 1 column 144"},
      {account_text({}, {"id", "email"}), "missing field `id` at line 1 column 73"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {"{\n  \"id\": \"a\",\n  \"name\": null\n}",
       "invalid type: null, expected a string at line 3 column 14"},
      {R"("standard")",
       R"(invalid type: string "standard", expected struct AccountConfig at line 1 column 10)"},
      {R"({"id":"a",)", "EOF while parsing a value at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto read = account_config_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(AccountConfig, ArrayFormReadsTheDeclaredOrder) {
  const AccountConfig c = full_account();
  // ordered_json keeps the order of the text, which is the declared order. The plain json type
  // would sort the keys and so put the values into the wrong places.
  nlohmann::ordered_json object = nlohmann::ordered_json::parse(account_config_to_json(c));
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& item : object.items()) values.push_back(item.value());
  auto read = account_config_from_json(values.dump());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, c);

  // In the array form even an optional value at the end may not be left out; none has to be given
  // as null.
  values.erase(values.size() - 1);
  auto short_read = account_config_from_json(values.dump());
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error().substr(0, short_read.error().find(" at line")),
            "invalid length 22, expected struct AccountConfig with 23 elements");

  // 22 values and two nulls make 24. The 23rd is a valid empty option, so the reader fails only on
  // the one left over.
  values.push_back(nullptr);
  values.push_back(nullptr);
  auto long_read = account_config_from_json(values.dump());
  ASSERT_FALSE(long_read.ok());
  EXPECT_EQ(long_read.error().substr(0, long_read.error().find(" at line")), "trailing characters");
}

TEST(AccountConfig, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  AccountConfig c = full_account();
  c.name = "bad \xff\xfe name";
  std::string text = account_config_to_json(c);
  // Neither FF nor FE can occur in UTF-8, so each byte gives its own replacement character. The
  // original bytes are lost, and the read below returns the replaced name.
  EXPECT_NE(text.find("\"name\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD name\""), std::string::npos);
  auto read = account_config_from_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->name, "bad \xEF\xBF\xBD\xEF\xBF\xBD name");
  // By default, nlohmann's dump throws on a string that is not UTF-8, so the bad bytes must be
  // dealt with on this path as well.
  EXPECT_NO_THROW(dump_compact(account_config_to_value(c)));
}

}  // namespace
}  // namespace zelvo::records
