// UTF-8: which sequences are valid, how invalid ones are replaced, decoding and encoding.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::base {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidityAndLossyText) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // One replacement stands for the longest start of a sequence that could still have become valid.
  // E2 82 only lacks its last byte, so both bytes give one replacement. After E0 the next byte
  // must be A0 to BF, so in E0 80 AF each byte is replaced by itself, giving three.
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},              // U+10FFFF
      {"\x80", false, kFffd},                                      // a lone continuation byte
      {"\xC0\xAF", false, kFffd + kFffd},                          // an overlong "/"
      {"\xE0\x80\xAF", false, kFffd + kFffd + kFffd},              // overlong, three bytes
      {"\xED\xA0\x80", false, kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xF5", false, kFffd},
      {"a\xE2\x82", false, "a" + kFffd},  // one replacement for a truncated sequence
      {"\xE2\x82z", false, kFffd + "z"},
      {"\xF0\x9F\x98", false, kFffd},
      {"caf\xe9!", false, "caf" + kFffd + "!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_utf8(utf8_lossy(c.bytes)));
  }
}

TEST(Utf8, DecodeAndEncodeRoundTrip) {
  struct Case {
    char32_t code;
    std::string bytes;
  };
  // The rows sit on both sides of each change in length: 7F takes one byte and 80 two, 7FF two and
  // 800 three, 10000 four. For 0x80 the bits split into 00010 and 000000, which gives C2 80.
  const Case cases[] = {{0x00, std::string("\0", 1)},
                        {0x41, "A"},
                        {0x7F, "\x7F"},
                        {0x80, "\xC2\x80"},
                        {0x7FF, "\xDF\xBF"},
                        {0x800, "\xE0\xA0\x80"},
                        {0xFFFD, "\xEF\xBF\xBD"},
                        {0x10000, "\xF0\x90\x80\x80"},
                        {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    std::string encoded;
    append_utf8(encoded, c.code);
    EXPECT_EQ(encoded, c.bytes) << static_cast<uint32_t>(c.code);
    // The position is read and written: read_utf8 starts at i and moves it past the character it
    // decoded.
    size_t i = 0;
    auto decoded = read_utf8(c.bytes, i);
    ASSERT_TRUE(decoded.has_value()) << static_cast<uint32_t>(c.code);
    EXPECT_EQ(*decoded, c.code);
    EXPECT_EQ(i, c.bytes.size());
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.bytes.size());
  }
}

TEST(Utf8, ReadingAnInvalidSequenceLeavesThePosition) {
  for (std::string bytes : {"\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\x80"}) {
    const std::string text = "a" + bytes;
    // Starts at 1, behind a valid "a", so a reset to zero would be noticed as well as an advance.
    size_t i = 1;
    EXPECT_FALSE(read_utf8(text, i).has_value()) << testing::PrintToString(bytes);
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(utf8_sequence_length(bytes), 0u);
  }
}

TEST(Utf8, PrefixNeverCutsACharacter) {
  struct Case {
    std::string text;
    size_t max_bytes;
    std::string prefix;
  };
  // The limit counts bytes, not characters. With a limit of 2, "a" plus a two-byte character would
  // be cut inside that character, so only "a" is left; a four-byte character under a limit of 3
  // leaves nothing.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
  }
}

}  // namespace
}  // namespace zelvo::base
