// Hexadecimal digits in both directions.
#include "base/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::base {
namespace {

TEST(Hex, DigitValues) {
  struct Case {
    char c;
    int value;
  };
  // The rows giving -1 include the neighbours of the valid ranges: / and : around the digits, @
  // and G around A to F, ` and g around a to f.
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
                        {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1},  {':', -1},
                        {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}};
  for (const auto& c : cases) EXPECT_EQ(hex_value(c.c), c.value) << c.c;
  EXPECT_EQ(hex_digit_upper(0), '0');
  EXPECT_EQ(hex_digit_upper(10), 'A');
  // Only the low four bits count: 0x1F & 0x0F is 15, hence F.
  EXPECT_EQ(hex_digit_upper(0x1F), 'F');
}

TEST(Hex, BytesAsLowerCaseDigits) {
  struct Case {
    std::string bytes, hex;
  };
  // 0x0f must become "0f", keeping two digits per byte.
  const Case cases[] = {
      {"", ""},
      {"A", "41"},
      {std::string("\0\x0f\x10\xff", 4), "000f10ff"},
      {"\xC3\xA9", "c3a9"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_lower(c.bytes), c.hex) << c.hex;
}

}  // namespace
}  // namespace zelvo::base
