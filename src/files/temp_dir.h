// The program's own folders under the shared temporary directory: <temp>/zelvo and its
// subfolders (the blob folder "clipboard" and the folder of opened files "ViewFiles"). They are
// made with mode 0700; one that exists but is a symbolic link, not a directory, or belongs to
// another user is refused, since anyone can create names under the temporary directory.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// <temp>/zelvo, where <temp> is TMPDIR when set, else /tmp.
std::string zelvo_temp_root();

// <temp>/zelvo/<name>, created (with <temp>/zelvo) when missing and checked as above.
Result<std::string> ensure_private_temp_dir(std::string_view name);

// Checks <temp>/zelvo and <temp>/zelvo/<name> as above where they exist, without creating them.
Status check_private_temp_dir(std::string_view name);

}  // namespace zelvo::files
