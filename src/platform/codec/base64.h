// Base64 (RFC 4648) in the four forms the system meets: the standard and the URL-safe alphabet,
// each with canonical "=" padding or with none.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace zelvo::platform::codec {

enum class Base64Form {
  standard,         // "+" and "/", padded with "=" to whole groups of four
  standard_no_pad,  // "+" and "/", no "=" allowed
  url_safe,         // "-" and "_", padded with "=" to whole groups of four
  url_safe_no_pad,  // "-" and "_", no "=" allowed
};

std::string base64_encode(std::span<const uint8_t> bytes, Base64Form form = Base64Form::standard);
std::string base64_encode(std::string_view bytes, Base64Form form = Base64Form::standard);

// Decodes text of exactly one form. Nothing is trimmed: white space is a symbol outside every
// alphabet. The spare low bits of the last symbol must be zero. The error is the decoder's own
// description: "Invalid symbol {byte}, offset {offset}.", "Invalid last symbol {byte}, offset
// {offset}.", "Invalid input length: {count}" or "Invalid padding".
Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Form form);

// Tries standard padded, standard unpadded, URL-safe padded and URL-safe unpadded in this order;
// the first form that decodes gives the bytes. When all four fail, the error is the description of
// the last form's failure (callers wrap it, e.g. "invalid base64: {}").
Result<std::vector<uint8_t>> base64_decode_any(std::string_view text);
Result<std::string> base64_decode_any_text(std::string_view text);

}  // namespace zelvo::platform::codec
