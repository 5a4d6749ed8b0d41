// The content type of a served asset: from the file's leading bytes, else from the path's
// extension.
#pragma once

#include <optional>
#include <string_view>

namespace zelvo::host {

// The type named by a known file signature at the start of `bytes`, if any.
std::optional<std::string_view> sniff_signature(std::string_view bytes);

// The type for the extension of `path` (the text after its last "."); "text/html" for any other.
std::string_view type_for_extension(std::string_view path);

// Signature first (except for ".svg" paths, and except a signature that says "text/plain"), then
// the extension.
std::string_view content_type_for(std::string_view path, std::string_view bytes);

}  // namespace zelvo::host
