// UTF-8: checking, decoding and encoding the texts that arrive from servers, the page and the
// file system. Valid means no overlong forms, no surrogates and nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::base {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it does not start with one.
size_t utf8_sequence_length(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The code point of the UTF-8 sequence at `i`, with `i` moved past it; nothing, and `i` left
// where it was, when the bytes there are not a valid sequence.
std::optional<char32_t> read_utf8(std::string_view bytes, size_t& i);

// Appends the code point `c` (a scalar value) encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

// The longest prefix of whole characters of a valid UTF-8 text within `max_bytes` bytes.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace zelvo::base
