// The desktop's save-file dialog: the XDG desktop portal's FileChooser.SaveFile over the session
// bus, and zenity when the portal cannot be reached or fails. Blocks until the user answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// The chosen path, nothing when the user cancelled, or why no dialog could be shown.
Result<std::optional<std::string>> ask_save_path(std::string_view suggested_name,
                                                 const std::optional<std::string>& start_dir);

// The folder the dialog opens in: the XDG download folder (XDG_DOWNLOAD_DIR in user-dirs.dirs
// under XDG_CONFIG_HOME, else ~/.config), else the home folder, else none.
std::optional<std::string> download_start_dir();

// The value of `key` in the text of a user-dirs.dirs file, with "$HOME" expanded; nothing when
// absent or not an absolute path.
std::optional<std::string> user_dir_from_text(std::string_view text, std::string_view key,
                                              std::string_view home);

}  // namespace zelvo::files
