/*
 * Turns a page request into an embedded asset and its response. The URI is first normalised to a
 * table key, then a few candidate keys are tried in turn, and the first one that yields bytes
 * becomes the body.
 */
#include "host/asset_response.h"

#include <optional>

#include "base/percent.h"
#include "base/utf8.h"
#include "host/content_type.h"

namespace zelvo::host {

std::string asset_key_for_uri(std::string_view uri) {
  // Cut before decoding, so an encoded "%3F" stays part of the path.
  size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  if (uri.starts_with(kPageOrigin)) path = uri.substr(kPageOrigin.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = base::utf8_lossy(base::percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    // "/a%20b/" has become "/a b" by now; the slash is dropped here and put back at the end.
    decoded.erase(0, 1);
  }
  if (!decoded.empty() && decoded.front() == '/') return decoded;
  return "/" + decoded;
}

AssetResponse serve_asset(const EmbeddedAssetTable& table, std::string_view uri) {
  const std::string key = asset_key_for_uri(uri);
  std::optional<std::string> bytes;
  std::string found;
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    bytes = table.get(candidate);
    if (bytes) {
      found = candidate;
      break;
    }
  }

  AssetResponse r;
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  if (!bytes) {
    r.status = 500;
    r.content_type = "text/plain";
    r.body = "asset not found: " + key.substr(1);
    return r;
  }
  r.status = 200;
  r.content_type = std::string(content_type_for(key, *bytes));
  // The type is worked out before this line because the bytes may be moved away here.
  r.body = found.ends_with(".html") ? base::utf8_lossy(*bytes) : std::move(*bytes);
  return r;
}

}  // namespace zelvo::host
