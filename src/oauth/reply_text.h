// How a token endpoint's reply body appears inside an error text: always valid text, and never
// with a token in it, since error texts reach the page and its logs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zelvo::oauth {

// The body as text with the values of "access_token", "refresh_token", "id_token",
// "client_secret", "code_verifier" and "password" replaced by "[redacted]", in JSON members
// ("access_token": "...") and in form fields (access_token=...).
std::string redacted_reply_body(std::string_view body);
// The same, with every occurrence of one of `secrets` (the request's own secrets, which a server
// may repeat anywhere in its reply) of 8 bytes or more replaced by "[redacted]" too.
std::string redacted_reply_body(std::string_view body,
                                std::initializer_list<std::string_view> secrets);

// The redacted body, cut to its longest prefix of whole characters within 200 bytes followed by
// "…" when it is longer than that.
std::string shortened_reply_body(std::string_view body);

}  // namespace zelvo::oauth
