/*
 * Encodes text for the two places a sign-in flow puts it, under different rules: percent_encode
 * writes a space as "%20" for the consent URL, while form_encode writes "+" for POST bodies.
 */
#include "oauth/url.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/percent.h"

namespace zelvo::oauth {

namespace {

// The WHATWG form serializer: alphanumerics and "*-._" stay, a space is "+", the rest escaped.
std::string form_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (base::is_ascii_alnum(ch) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      base::append_percent_escape(out, c);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  return base::percent_encode(text, base::is_uri_unreserved);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // Each field adds at least its "=", so the body is empty only before the first one and "&"
    // lands strictly between fields: (a, "b c") and (d, "&") give "a=b+c&d=%26".
    if (!body.empty()) body.push_back('&');
    body += form_component(name);
    body.push_back('=');
    body += form_component(value);
  }
  return body;
}

std::string loopback_redirect_uri(uint16_t port) {
  return fmt::format("http://127.0.0.1:{}/callback", port);
}

std::string authorization_url(const AuthorizationRequest& request) {
  // state and code_challenge are inserted unescaped, so they must already be URL-safe, as
  // oauth_random_token and pkce_challenge make them. auth_url gets a "?" appended and so must not
  // bring a query of its own. The scopes are joined before encoding, which turns the blanks
  // between them into "%20".
  return fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&scope={}&state={}&code_challenge={}"
      "&code_challenge_method=S256&access_type=offline&prompt=consent",
      request.auth_url, percent_encode(request.client_id), percent_encode(request.redirect_uri),
      percent_encode(fmt::format("{}", fmt::join(request.scopes, " "))), request.state,
      request.code_challenge);
}

}  // namespace zelvo::oauth
