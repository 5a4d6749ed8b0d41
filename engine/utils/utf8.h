// UTF-8 helpers for texts that come from the page: decoding tolerates broken bytes (each stray byte
// reads as itself, flagged invalid) so that no input can make a reader fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::engine::utils {

struct DecodedChar {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = true;
};

// Reads the code point that starts at `pos` (pos < s.size()). Overlong forms, surrogates and
// truncated sequences are invalid.
DecodedChar decode_utf8(std::string_view s, std::size_t pos);

void append_utf8(std::string& out, char32_t code);

// The first `max_chars` code points of `s`, never cutting a multi-byte sequence.
std::string_view utf8_prefix(std::string_view s, std::size_t max_chars);

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::size_t utf8_boundary_before(std::string_view s, std::size_t max_bytes);

bool is_ascii(std::string_view s);

}  // namespace zelvo::engine::utils
