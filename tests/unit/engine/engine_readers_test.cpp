// Malformed input to every reader answers the error object, to every builder the empty text, and
// to every other export something sound: nothing crashes (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/exports/exports.h"
#include "engine/host/host_testing.h"
#include "export_calls.h"

namespace zelvo::engine::testing {
namespace {

// A missing or invalid file gives an empty object, which the check for "readers" in the first test
// turns into a failure.
Json reader_lists() {
  std::ifstream in(ZELVO_ENGINE_READERS_FILE);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_json(text.str());
  return parsed ? *parsed : Json::object();
}

// Puts the input first and "x" in the remaining places: an export with three parameters gets the
// input, "x" and "x".
Json args_for(const std::string& name, const std::string& first) {
  Json args = Json::array();
  for (int i = 0; i < export_arity(name); ++i) args.push_back(i == 0 ? first : std::string("x"));
  return args;
}

// Mixes broken JSON with valid JSON of the wrong shape. The 5000 nested arrays are well formed and
// test depth alone, while the last text opens 500 braces and closes one. The three raw bytes need
// their explicit length, since the leading zero byte would otherwise end the string.
const std::vector<std::string>& malformed_inputs() {
  static const std::vector<std::string> inputs = {
      "{not json",
      "",
      "[1,",
      "42",
      "\"text\"",
      "null",
      "{\"_tagName\":5}",
      "{\"_children\":\"x\"}",
      "[{\"_tagName\":\"folderReport\",\"UID\":{\"a\":1}}]",
      std::string(5000, '[') + std::string(5000, ']'),
      std::string("\x00\xff\xfe", 3),
      "{\"_tagName\":\"a\",\"_children\":[" + std::string(500, '{') + "}]}"};
  return inputs;
}

// Each test starts with a silent console and an initialised cache, and the host is reset
// afterwards.
class EngineMalformed : public ::testing::Test {
 protected:
  void SetUp() override {
    host::testing::set_console_sink([](std::string_view) {});
    exports::cacheInit("test");
  }
  void TearDown() override { host::testing::reset(); }
};

TEST_F(EngineMalformed, ReadersAnswerTheErrorObject) {
  const Json lists = reader_lists();
  ASSERT_TRUE(lists.contains("readers"));
  for (const auto& n : lists["readers"]) {
    const std::string name = n.get<std::string>();
    // A reader without parameters would never receive the malformed input.
    ASSERT_GE(export_arity(name), 1) << name;
    for (const std::string& input : malformed_inputs()) {
      auto result = call_export(name, args_for(name, input));
      ASSERT_TRUE(result.ok()) << name;
      auto parsed = parse_json(result->get<std::string>());
      ASSERT_TRUE(parsed.ok()) << name << " answered no JSON for " << input.substr(0, 40);
      // These two inputs must give exactly the two members _error and _preview. The others only
      // need an answer that parses as JSON.
      if (input == "{not json" || input.empty()) {
        EXPECT_TRUE(parsed->is_object() && parsed->size() == 2 && parsed->contains("_error") &&
                    parsed->contains("_preview"))
            << name;
      }
    }
  }
}

TEST_F(EngineMalformed, BuildersAnswerTheEmptyText) {
  const Json lists = reader_lists();
  for (const auto& n : lists["builders"]) {
    const std::string name = n.get<std::string>();
    auto result = call_export(name, args_for(name, "{not json"));
    ASSERT_TRUE(result.ok()) << name;
    EXPECT_EQ(*result, Json("")) << name;
  }
}

TEST_F(EngineMalformed, EveryExportSurvivesEveryInput) {
  for (const std::string& name : export_names()) {
    if (name == "generateTotpSecret") continue;
    for (const std::string& input : malformed_inputs()) {
      Json args = args_for(name, input);
      auto result = call_export(name, args);
      if (!result.ok()) {
        // A refused call means that some parameter takes a number. The retry puts 3.0 in all
        // places, the first one included.
        for (auto& a : args) a = 3.0;
        result = call_export(name, args);
      }
      EXPECT_TRUE(result.ok()) << name;
    }
  }
}

TEST_F(EngineMalformed, CacheOperationsRefuseWithoutChanging) {
  ASSERT_TRUE(exports::cacheEmails("INBOX", "[{\"uid\":\"1\"}]"));
  // Clears the mark left by the valid store above, so that the last check sees only what the
  // refused calls did.
  exports::cacheClearDirty();
  // One bad entry refuses the whole list: the valid uid 2 before the 5 is not stored either, which
  // the count of 1 below confirms.
  EXPECT_FALSE(exports::cacheEmails("INBOX", "[{\"uid\":\"2\"}, 5]"));
  EXPECT_FALSE(exports::cacheLoadFromJson("{\"folders\":{\"INBOX\":{\"emails\":{\"1\":7}}}}"));
  EXPECT_FALSE(exports::cacheSetFolderMeta("INBOX", "[]"));
  EXPECT_FALSE(exports::cacheUpdateFlags("INBOX", "1", "\"Seen\""));
  EXPECT_EQ(exports::cacheIndexAndStore("{", "INBOX", "test"), 0);
  EXPECT_EQ(exports::cacheGetEmailCount("INBOX"), 1);
  EXPECT_FALSE(exports::cacheIsDirty());
}

}  // namespace
}  // namespace zelvo::engine::testing
