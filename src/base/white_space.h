// White space as mail texts are split and trimmed: the Unicode White_Space property.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvo::base {

// Whether the character at text[i] has the Unicode White_Space property; `length` is its length
// in bytes (1 for a byte that starts no valid UTF-8 sequence).
bool is_white_space_at(std::string_view text, size_t i, size_t& length);

}  // namespace zelvo::base
