// The IMAP trace log: zelvo-all-imap.log in the private log folder (core/log_dir.h), one line
// "[HH:MM:SS.mmm] message" per event, kept across runs. Callers never put a password or token in a
// message.
#pragma once

#include <filesystem>
#include <string_view>

namespace zelvo::mail {

// Appends one line. The file is opened and closed for each line, written with one write, and
// only when it is a regular file of this user in the private log folder (a symbolic link or
// another user's file or folder is refused); any failure is ignored.
void imap_log(std::string_view message);

std::filesystem::path imap_log_path();

}  // namespace zelvo::mail
