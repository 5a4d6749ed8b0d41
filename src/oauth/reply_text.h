// How a token endpoint's reply body appears inside an error text: always valid text, and never
// with a token in it, since error texts reach the page and its logs.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::oauth {

// The body as text with the values of "access_token", "refresh_token" and "id_token" replaced by
// "[redacted]", in JSON members ("access_token": "...") and in form fields (access_token=...).
std::string redacted_reply_body(std::string_view body);

// The redacted body, cut to its longest prefix of whole characters within 200 bytes followed by
// "…" when it is longer than that.
std::string shortened_reply_body(std::string_view body);

}  // namespace zelvo::oauth
