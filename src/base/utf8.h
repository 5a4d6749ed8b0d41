// UTF-8 checks for texts that arrive from the network in a sign-in flow: the loopback request,
// and token endpoint replies quoted in error texts (which must stay valid text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::base {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it does not start with one.
size_t utf8_sequence_length(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of whole characters of a valid UTF-8 text within `max_bytes` bytes.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace zelvo::base
