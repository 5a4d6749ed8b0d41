// Percent-coding: decoding leaves every "%" that is not a whole escape as it is; encoding writes
// upper-case escapes for what the caller does not keep.
#include "base/percent.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::base {
namespace {

TEST(Percent, Decode) {
  struct Case {
    std::string text, decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%e2%82%ac%E2%82%AC", "\xE2\x82\xAC\xE2\x82\xAC"},
      {"%00", std::string("\0", 1)},
      {"%ff", "\xff"},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"%G1%41", "%G1A"},
      {"%2541", "%41"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
}

TEST(Percent, EncodeKeepsWhatTheCallerKeeps) {
  struct Case {
    std::string text, encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\x7f", 2), "%00%7F"},
      {"%", "%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.text, is_uri_unreserved), c.encoded) << c.text;
    EXPECT_EQ(percent_decode(c.encoded), c.text) << c.encoded;
  }
  EXPECT_EQ(percent_encode("a@b c", [](unsigned char c) { return c != ' '; }), "a@b%20c");
}

}  // namespace
}  // namespace zelvo::base
