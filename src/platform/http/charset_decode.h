// Reply bodies turned into text as browsers do it: the encoding named by the Content-Type's
// charset (UTF-8 when there is none or it is unknown), a byte-order mark overriding it, and every
// malformed sequence replaced by U+FFFD. The result is always valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform::http {

// Decodes `bytes` in the encoding of that canonical name (see charset_labels.h), after the
// byte-order mark check.
std::string decode_text(std::string_view bytes, std::string_view encoding);

// Decodes a reply body by the charset parameter of its Content-Type header value.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace zelvo::platform::http
