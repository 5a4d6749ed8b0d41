// How a request changes when a reply redirects it: 303 turns every method but GET and HEAD into
// GET without a body, 301 and 302 do so for POST only; otherwise the request is repeated as it was.
// Credentials (the Authorization and Cookie headers and their kin) are not carried to another
// origin.
#pragma once

#include <optional>
#include <string>

#include "platform/http/http_types.h"
#include "platform/http/request_check.h"

namespace zelvo::platform::http {

struct Hop {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
};

// Whether a reply with this status and a Location header is a redirect to follow.
bool is_redirect_status(long status);

// The request to send to `next` after `current` was answered with the redirect `status`.
Hop next_hop(const Hop& current, const UrlParts& from, long status, std::string next,
             const UrlParts& to);

}  // namespace zelvo::platform::http
