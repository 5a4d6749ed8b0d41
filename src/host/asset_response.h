// How the page scheme answers a request from the embedded asset table.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/embedded_asset_table.h"

namespace zelvo::host {

// The scheme and host the pages are served from.
inline constexpr std::string_view kPageScheme = "ostrane";
inline constexpr std::string_view kPageOrigin = "ostrane://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The table key a request URI names: query and fragment cut, the origin stripped (any other URI
// names the entry page), one trailing "/" dropped, percent-decoded, "/" + path.
std::string asset_key_for_uri(std::string_view uri);

// The full answer to a request: the asset (or its ".html" or "/index.html" sibling, or the entry
// page), its type and the origin header; status 500 with a plain-text error when nothing fits.
AssetResponse serve_asset(const EmbeddedAssetTable& table, std::string_view uri);

}  // namespace zelvo::host
