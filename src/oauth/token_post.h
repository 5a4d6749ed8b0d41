// The POST of a form to an OAuth token endpoint, shared by the code exchange and the refresh.
#pragma once

#include <string>

#include "base/expected.h"

namespace zelvo::oauth {

struct TokenPostReply {
  long status = 0;
  std::string body;  // decoded as text by the reply's charset
};

// POSTs `form` (application/x-www-form-urlencoded) to `url` with a client of its own (verified
// TLS, proxies from the environment, redirects followed), within 60 s for the whole exchange.
// Error: the HTTP client's error text.
Result<TokenPostReply> post_token_form(const std::string& url, const std::string& form);

// The status as the number, a blank and its reason phrase ("400 Bad Request"), or the number
// followed by " <unknown status code>".
std::string http_status_text(long status);

}  // namespace zelvo::oauth
