// Percent-coding of URL parts: request targets of the sign-in callback, attachment and asset
// URIs, DAV path segments, query and form values.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::base {

// Each "%" followed by two hexadecimal digits (either case) becomes the byte they give; any other
// "%" stays as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

// Appends "%XX" for the byte, with upper-case digits.
void append_percent_escape(std::string& out, unsigned char byte);

// `text` with every byte for which `keep` is false written as "%XX".
std::string percent_encode(std::string_view text, bool (*keep)(unsigned char));

// The unreserved characters of a URI (RFC 3986): letters, digits and "-._~".
bool is_uri_unreserved(unsigned char c);

}  // namespace zelvo::base
