// Building the MIME text of a message the page sends: a multipart/alternative with a
// quoted-printable plain and HTML body.
#pragma once

#include <string>
#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::email {

// UTF-8 bytes outside printable ASCII, and "=", as "=XX"; soft line breaks keep lines within 76.
std::string encode_quoted_printable(std::string_view text);

// A header value with non-ASCII text as RFC 2047 encoded words ("=?UTF-8?B?...?="), folded so
// that no line passes 76 characters; `used` is what the line already holds before the value.
std::string encode_header_text(std::string_view text, std::size_t used);
// An address list whose display names are encoded words where they hold non-ASCII text.
std::string encode_address_list(std::string_view text);

// The message text, or an error for input that does not decode.
Result<std::string> build_mime_message(const Json& message, std::string_view boundary);

}  // namespace zelvo::engine::email
