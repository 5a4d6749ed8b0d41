// The web view's data folder holds the page's storage (and the offline mail cache): only its user
// may enter it, like the mail caches. WebKit makes its own folders in it with mode 0755.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/expected.h"

namespace zelvo::host {

// The folders WebKitGTK makes in its base data folder once pages store data (local storage,
// IndexedDB, media keys).
inline constexpr std::string_view kWebKitDataFolders[] = {"storage", "mediakeys", "databases",
                                                          "localstorage"};

// Creates `dir` (and its missing parents) with mode 0700, sets an existing one and every folder
// directly in it to 0700 (those a run before made), and makes WebKit's folders in it beforehand,
// 0700. Symbolic links in it are left as they are.
Status make_private_data_dir(const std::filesystem::path& dir);

}  // namespace zelvo::host
