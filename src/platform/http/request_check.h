// Checks made before anything is sent: the URL is absolute http or https, the method is an HTTP
// token, and no header can split the request (CR, LF, NUL and other controls are refused).
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "platform/http/http_types.h"

namespace zelvo::platform::http {

struct UrlParts {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // lower case, without brackets for IPv6
  long port = 0;       // the explicit port, else the scheme's default
};

// The URL as browsers send it: after the host, spaces, other controls, bytes above ASCII and the
// characters " < > ` { } are percent-encoded (as UTF-8 bytes); "%" and everything else stay.
std::string normalize_url(std::string_view url);

// The URL's parts, or the reason it cannot be requested.
Result<UrlParts> check_url(std::string_view url);

// Whether the text is an HTTP token (a method or a header name).
bool is_token(std::string_view text);

// Whether a header value may be sent: visible characters, spaces, tabs and bytes of 0x80 and above.
bool is_valid_header_value(std::string_view value);

// The first reason the request's method or headers cannot be sent, if any.
Status check_request_head(const Request& request);

}  // namespace zelvo::platform::http
