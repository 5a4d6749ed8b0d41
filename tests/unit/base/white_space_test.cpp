// The Unicode White_Space property at a position, and the length of what stands there.
#include "base/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::base {
namespace {

TEST(WhiteSpace, PropertyAndLength) {
  struct Case {
    std::string text;
    bool white_space;
    size_t length;
  };
  const Case cases[] = {
      {" ", true, 1},
      {"\t", true, 1},
      {"\r", true, 1},
      {"\x0B", true, 1},
      {"\xC2\x85", true, 2},      // NEXT LINE
      {"\xC2\xA0", true, 2},      // NO-BREAK SPACE
      {"\xE2\x80\x83", true, 3},  // EM SPACE
      {"\xE2\x80\xA8", true, 3},  // LINE SEPARATOR
      {"\xE3\x80\x80", true, 3},  // IDEOGRAPHIC SPACE
      {"a", false, 1},
      {"\xE2\x80\x8B", false, 3},  // ZERO WIDTH SPACE is not White_Space
      {"\xC3\xA9", false, 2},
      {"\xA0", false, 1},      // a stray byte
      {"\xE2\x80", false, 1},  // a truncated sequence
  };
  for (const auto& c : cases) {
    size_t length = 0;
    EXPECT_EQ(is_white_space_at(c.text, 0, length), c.white_space)
        << testing::PrintToString(c.text);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace zelvo::base
