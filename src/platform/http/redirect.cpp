#include "platform/http/redirect.h"

#include <strings.h>

#include <algorithm>

namespace zelvo::platform::http {
namespace {

bool name_is_one_of(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* n) { return strcasecmp(name.c_str(), n) == 0; });
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Hop next_hop(const Hop& current, const UrlParts& from, long status, std::string next,
             const UrlParts& to) {
  Hop hop = current;
  hop.url = std::move(next);
  // 303 asks for a GET; 301 and 302 turn only a POST into one, as user agents do (RFC 9110
  // 15.4.2, 15.4.3). Any other method, PROPFIND and REPORT among them, is repeated as it was.
  const bool to_get = status == 303 || ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.body.reset();
    std::erase_if(hop.headers, [](const Header& h) {
      return name_is_one_of(
          h.name, {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"});
    });
    if (hop.method != "GET" && hop.method != "HEAD") hop.method = "GET";
  }
  const bool same_origin = from.scheme == to.scheme && from.host == to.host && from.port == to.port;
  if (!same_origin) {
    std::erase_if(hop.headers, [](const Header& h) {
      return name_is_one_of(h.name, {"Authorization", "Cookie", "Cookie2", "Proxy-Authorization",
                                     "WWW-Authenticate"});
    });
  }
  return hop;
}

}  // namespace zelvo::platform::http
