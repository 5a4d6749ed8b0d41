#include "oauth/url.h"

#include <fmt/format.h>

namespace zelvo::oauth {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHexDigits[c >> 4]);
  out.push_back(kHexDigits[c & 0x0f]);
}

// The WHATWG form serializer: alphanumerics and "*-._" stay, a space is "+", the rest escaped.
std::string form_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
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
  return fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&scope={}&state={}&code_challenge={}"
      "&code_challenge_method=S256&access_type=offline&prompt=consent",
      request.auth_url, percent_encode(request.client_id), percent_encode(request.redirect_uri),
      percent_encode(fmt::format("{}", fmt::join(request.scopes, " "))), request.state,
      request.code_challenge);
}

}  // namespace zelvo::oauth
