// Whole-file reads and writes, directory creation and the text of system errors, for the
// commands that keep files for the page.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int error_number);

// Creates the directory and every missing parent with `mode` (before the umask); a directory
// that exists already is no error.
Status create_dir_all(const std::string& path, mode_t mode = 0777);

// Reads the whole file into `out`; 0, or the error number.
int read_file_bytes(const std::string& path, std::string& out);

// Creates or truncates the file (mode 0666 before the umask) and writes all of `bytes`,
// repeating interrupted writes; 0, or the error number.
int write_file_bytes(const std::string& path, std::string_view bytes);

// A path as text for the page: bytes that are not UTF-8 become U+FFFD.
std::string path_text(std::string_view path);

}  // namespace zelvo::files
