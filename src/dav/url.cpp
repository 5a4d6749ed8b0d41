/*
 * Combines base URLs, server hrefs and resource names into request URLs. Resolution is left to
 * libcurl's URL parser, with plain string joining as the fallback when the parser refuses the
 * input. The joining helpers work on views and copy only into the final string.
 */
#include "dav/url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "base/ascii.h"
#include "base/percent.h"

#include "dav/text/content_line.h"
#include "platform/http/request_check.h"

namespace zelvo::dav {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl allocates the text, so it is copied and then released with curl_free. A part that is not
// set gives nothing.
std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// The reference resolved against the base by libcurl's URL parser, with the host in lower case
// and a default port left out; nothing when either does not parse.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view href) {
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // Setting a URL on a handle that already holds one resolves it as a relative reference, so the
  // base must be set first.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(href).c_str(), CURLU_URLENCODE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  if (auto host = get_part(url.get(), CURLUPART_HOST)) {
    curl_url_set(url.get(), CURLUPART_HOST, base::ascii_lower(*host).c_str(), 0);
  }
  const auto scheme = get_part(url.get(), CURLUPART_SCHEME);
  const auto port = get_part(url.get(), CURLUPART_PORT);
  if (scheme && port &&
      ((*scheme == "http" && *port == "80") || (*scheme == "https" && *port == "443"))) {
    // A null value removes the part, so the port disappears from the URL read below.
    curl_url_set(url.get(), CURLUPART_PORT, nullptr, 0);
  }
  return get_part(url.get(), CURLUPART_URL);
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

std::string_view without_leading_slashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string resolve_href(std::string_view base, std::string_view href) {
  // An absolute href is returned before any normalizing, so its host case and port stay as the
  // server wrote them.
  if (href.starts_with("http://") || href.starts_with("https://")) return std::string(href);
  if (auto resolved = resolve_reference(base, href)) return *std::move(resolved);
  const size_t scheme_end = base.find("://");
  if (href.starts_with("/") && scheme_end != std::string_view::npos) {
    // The search starts after "://" to find where the path begins. A base without a path gives
    // npos, and substr then keeps all of it.
    const size_t path = base.find('/', scheme_end + 3);
    return std::string(base.substr(0, path)) + std::string(href);
  }
  return fmt::format("{}/{}", without_trailing_slashes(base), without_leading_slashes(href));
}

// A base ending in "/cal//" and the name "/a.ics" end in "/cal/a.ics". The name is not encoded
// here.
std::string join_url_path(std::string_view base, std::string_view name) {
  return fmt::format("{}/{}", without_trailing_slashes(base), without_leading_slashes(name));
}

// "a/b.ics" becomes "a%2Fb.ics", so it remains a single segment.
std::string encode_path_segment(std::string_view name) {
  return base::percent_encode(
      name, [](unsigned char c) { return base::is_uri_unreserved(c) || c == '@'; });
}

std::optional<std::string> url_origin(std::string_view url) {
  auto parts = platform::http::check_url(url);
  if (!parts) return std::nullopt;
  return fmt::format("{}://{}:{}", parts->scheme, parts->host, parts->port);
}

}  // namespace zelvo::dav
