// Sharing links of the server's file storage: public, viewer and guest-upload URLs.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::engine::sharing {

// encodeURIComponent: every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX.
std::string encode_uri_component(std::string_view text);

std::string public_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password);
std::string viewer_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password);
std::string upload_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password);

bool is_shared_path(std::string_view path);
// The account after "~" up to the next "/" ("" for a path without "~").
std::string owner_of_path(std::string_view path);

}  // namespace zelvo::engine::sharing
