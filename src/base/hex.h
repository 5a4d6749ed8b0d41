// Hexadecimal digits: in percent-escapes and JSON escapes, digests and UUIDs.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::base {

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The upper-case digit of a value below 16.
constexpr char hex_digit_upper(unsigned value) {
  return "0123456789ABCDEF"[value & 0x0F];
}

// Each byte as two lower-case digits.
std::string hex_lower(std::string_view bytes);

}  // namespace zelvo::base
