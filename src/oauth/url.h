// The texts a sign-in flow sends in URLs and forms: RFC 3986 percent-encoding, the redirect URI
// of the loopback listener and the provider's authorization (consent) URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::oauth {

// Every byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits (a space is "%20").
std::string percent_encode(std::string_view text);

// An application/x-www-form-urlencoded body of the fields in the given order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// "http://127.0.0.1:{port}/callback".
std::string loopback_redirect_uri(uint16_t port);

struct AuthorizationRequest {
  std::string auth_url;  // used verbatim as the start of the URL
  std::string client_id;
  std::string redirect_uri;
  std::vector<std::string> scopes;
  std::string state;
  std::string code_challenge;
};

// The consent URL: the authorization-code request with PKCE S256 and the offline-access prompt.
std::string authorization_url(const AuthorizationRequest& request);

}  // namespace zelvo::oauth
