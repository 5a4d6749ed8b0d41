// Per-user cache files of the page: <XDG data>/zelvo/Cache/<user>_cache.json, read, replaced and
// removed whole. A path from the page is used only when it names a file directly inside the
// cache directory; anything else is refused before any file is touched.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// <XDG data>/zelvo/Cache, worked out from the environment on every call.
std::string cache_dir();

// The user name with every character but ASCII letters and digits, "-", ".", "@", other
// alphabetic characters and numerals replaced by one "_" each.
std::string sanitize_cache_user_name(std::string_view user_name);

// Creates the cache directory and answers the user's cache file path (the file is not touched).
Result<std::string> cache_file_path(std::string_view user_name);

// The file's whole text; "" when it does not exist; "stream did not contain valid UTF-8" when
// its bytes are not UTF-8.
Result<std::string> read_cache_file(std::string_view file_path);

// Replaces the file's content (creating the directory when it has gone).
Status write_cache_file(std::string_view file_path, std::string_view content);

// Removes the file; a missing file counts as removed.
Status delete_cache_file(std::string_view file_path);

}  // namespace zelvo::files
