// The private folder of this user's logs, <temp>/zelvo-all-logs-<uid>: the application log, the
// IMAP trace and the DAV debug log. Anyone may create names in the shared temporary directory, so
// the folder is made owner-only and one that is not this user's own folder is refused; a log that
// cannot be opened there is left out, and the program goes on without it.
#pragma once

#include <filesystem>

#include "base/expected.h"

namespace zelvo::core {

// <temp>/zelvo-all-logs-<uid>, where <temp> is temp_dir().
std::filesystem::path log_dir();

// log_dir(), created with mode 0700 when missing. Refused when it is a symbolic link, no
// directory, or not owned by this user; one of ours that others may enter is tightened to 0700.
Result<std::filesystem::path> ensure_log_dir();

// Opens the session log `name` in the log folder for this run: the previous run's file is kept
// as `<name>.old` (replacing an older one), and the new file is opened as open_log_file does.
Result<int> open_session_log(const std::string& name);

}  // namespace zelvo::core
