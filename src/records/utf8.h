// UTF-8 encoding and decoding for the JSON reader and its error texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::records {

// Appends the code point `c` encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

// The code point of the UTF-8 sequence at `i`, with `i` moved past it; nothing, and `i` left
// where it was, when the bytes there are not a valid sequence (truncated, overlong, a surrogate
// or above U+10FFFF).
std::optional<char32_t> read_utf8(std::string_view s, std::size_t& i);

// Whether all of `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace zelvo::records
