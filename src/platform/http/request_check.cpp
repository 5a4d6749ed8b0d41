/*
 * Normalizes and vets the pieces of an outgoing request as text, before a connection is needed.
 * URLs are parsed by libcurl's URL API, and scheme and host come back in lower case so that
 * origins can be compared by plain string equality. The method and header checks classify single
 * bytes. The functions share no state, and a refusal is returned as an error value with a message.
 */
#include "platform/http/request_check.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "base/ascii.h"
#include "base/percent.h"

namespace zelvo::platform::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
  void operator()(char* p) const { curl_free(p); }
};

bool is_tchar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool needs_encoding(unsigned char c) {
  return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
         c == '}';
}

}  // namespace

std::string normalize_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  // The search starts behind "://", so the scheme's own slashes are not taken for the path. What
  // stands before the path is copied untouched.
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  if (path_start == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, path_start));
  for (char ch : url.substr(path_start)) {
    const auto c = static_cast<unsigned char>(ch);
    // NUL, CR and LF stay raw so that check_url can still refuse them; once escaped they would
    // pass as ordinary path text. A space becomes %20.
    if (needs_encoding(c) && c != '\0' && c != '\r' && c != '\n') {
      base::append_percent_escape(out, c);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

Result<UrlParts> check_url(std::string_view url) {
  // The explicit length 3 is needed: without it the set would end at its leading NUL and be empty.
  // The test must precede c_str() below, where an embedded NUL would cut the URL short.
  if (url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return err("the URL holds a control character");
  }
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return err("out of memory");
  const std::string text(url);
  // The flag lets libcurl parse schemes that it does not support itself, so these reach the scheme
  // test below and are refused there by name.
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return err(fmt::format("invalid URL: {}", curl_url_strerror(rc)));

  // A part that is missing or cannot be read becomes an empty string. libcurl allocates the text,
  // so the copy is made before the deleter frees it.
  auto part = [&](CURLUPart which, unsigned flags) -> std::string {
    char* raw = nullptr;
    if (curl_url_get(handle.get(), which, &raw, flags) != CURLUE_OK || raw == nullptr) return "";
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
  };
  UrlParts parts;
  parts.scheme = base::ascii_lower(part(CURLUPART_SCHEME, 0));
  if (parts.scheme != "http" && parts.scheme != "https") {
    return err(fmt::format("URL scheme is not allowed: {}", parts.scheme));
  }
  parts.host = base::ascii_lower(part(CURLUPART_HOST, 0));
  // An IPv6 host such as "[::1]" becomes "::1".
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  if (parts.host.empty()) return err("URL has no host");
  // The flag makes libcurl answer the scheme's default when the URL names no port, for example 443
  // for https.
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.port = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
  return parts;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_tchar(static_cast<unsigned char>(c));
  });
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
    // the comparison with 0x20. An empty value passes.
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

Status check_request_head(const Request& request) {
  if (!is_token(request.method)) return err("invalid HTTP method");
  for (const auto& h : request.headers) {
    if (!is_token(h.name)) return err("invalid header name");
    if (!is_valid_header_value(h.value)) {
      return err(fmt::format("invalid value for header {}", h.name));
    }
  }
  return {};
}

}  // namespace zelvo::platform::http
