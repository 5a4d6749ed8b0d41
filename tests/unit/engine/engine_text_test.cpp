// The engine's text helpers: UTF-8 that may be broken, letter case and white space as JavaScript
// sees them, and JSON texts in and out.
#include <gtest/gtest.h>

#include "engine/utils/json.h"
#include "engine/utils/json_writer.h"
#include "engine/utils/text_case.h"
#include "engine/utils/utf8.h"

namespace zelvo::engine {
namespace {

TEST(EngineUtf8, BrokenBytesReadAsThemselves) {
  const std::string text = "a\xC3\xA4\xFF\xE2\x82";
  EXPECT_EQ(utils::decode_utf8(text, 1).code, U'\u00E4');
  EXPECT_EQ(utils::decode_utf8(text, 1).length, 2u);
  EXPECT_FALSE(utils::decode_utf8(text, 3).valid);
  EXPECT_FALSE(utils::decode_utf8(text, 4).valid);        // truncated sequence at the end
  EXPECT_FALSE(utils::decode_utf8("\xC0\x80", 0).valid);  // overlong
  EXPECT_EQ(utils::utf8_prefix("\xC3\xA4\xC3\xB6x", 2), "\xC3\xA4\xC3\xB6");
  EXPECT_EQ(utils::utf8_boundary_before("a\xC3\xA4", 2), 1u);
}

TEST(EngineCase, LowerCasesLikeJavaScript) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"HELLO World", "hello world"},
      {"ÄÖÜ ẞ", "äöü ß"},
      {"ΟΔΟΣ", "οδος"},        // final sigma
      {"ΟΔΟΣ ΣΑ", "οδος σα"},  // final before a space, not before a letter
      {"Σ", "σ"},              // alone it is not final
      {"ΑΣ'Α", "ασ'α"},        // the apostrophe is case-ignorable: not final
      {"İ", "i\xCC\x87"},      // one letter becomes two code points
      {"\xFF"
       "ABC",
       "\xFF"
       "abc"},  // broken bytes stay
  };
  for (const Case& c : cases) EXPECT_EQ(utils::to_lower(c.in), c.out) << c.in;
}

TEST(EngineCase, TrimsTheWhiteSpaceOfStringTrim) {
  EXPECT_EQ(utils::trim("\u00A0\u3000\t x y \uFEFF\u2028"), "x y");
  EXPECT_EQ(utils::trim("\u0085x"), "\u0085x");  // NEL is no JavaScript white space
  EXPECT_EQ(utils::trim(""), "");
  EXPECT_EQ(utils::trim(" \n "), "");
}

TEST(EngineJson, ParseErrorsAreValuesWithTheParsersMessage) {
  auto bad = parse_json("{\"a\": }");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("parse error at line 1, column 7"), std::string::npos) << bad.error();
  auto good = parse_json("{\"b\":1,\"a\":2}");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(dump(*good), "{\"b\":1,\"a\":2}");  // key order kept
}

TEST(EngineJson, WritingNeverFailsOnBrokenUtf8) {
  Json j = std::string(
      "a\xFF"
      "b");
  EXPECT_EQ(dump(j),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(EngineJson, TheTextWriterWritesWhatDumpWrites) {
  // Every three-byte string over bytes that matter to escaping and to UTF-8 validity.
  const unsigned char bytes[] = {0x00, 0x1f, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x9f, 0xa0, 0xbf,
                                 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  for (unsigned char a : bytes) {
    for (unsigned char b : bytes) {
      for (unsigned char c : bytes) {
        const std::string text{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        std::string written;
        utils::append_json_string(written, text);
        ASSERT_EQ(written, dump(Json(text))) << int(a) << " " << int(b) << " " << int(c);
      }
    }
  }
}

TEST(EngineJson, ErrorAnswerPreviewsTheStartOfTheInput) {
  const std::string input(300, 'x');
  auto answer = parse_json(error_answer("broken", input));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ((*answer)["_error"], "broken");
  EXPECT_EQ((*answer)["_preview"].get<std::string>().size(), 100u);
}

TEST(EngineJson, NumbersAndTexts) {
  EXPECT_EQ(parse_number("12.5"), 12.5);
  EXPECT_FALSE(parse_number("12a").has_value());
  EXPECT_FALSE(parse_number("").has_value());
  EXPECT_EQ(parse_integer("-42"), -42);
  EXPECT_FALSE(parse_integer("4.2").has_value());
  EXPECT_FALSE(parse_integer("99999999999999999999").has_value());
  EXPECT_EQ(number_text(3), "3");
  EXPECT_EQ(number_text(0.1), "0.1");
  const Json v = Json::parse("{\"n\": \" 7\", \"b\": \"true\", \"t\": 1.5}");
  EXPECT_FALSE(integer_of(member(v, "n")).has_value());
  EXPECT_EQ(bool_of(member(v, "b")), true);
  EXPECT_EQ(text_of(member(v, "t")), "1.5");
  EXPECT_EQ(text_of(member(v, "missing")), std::nullopt);
}

}  // namespace
}  // namespace zelvo::engine
