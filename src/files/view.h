// Files opened for viewing: written into <temp>/zelvo/ViewFiles under the last component of
// their name, then opened with the desktop's default application or a program the page names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// The folder name under <temp>/zelvo.
inline constexpr const char* kViewFilesFolderName = "ViewFiles";

// The text after the last "/" of `filename`, trailing "/" ignored; refused when that is empty,
// "." or "..", or holds a NUL.
Result<std::string> view_file_name(std::string_view filename);

// Creates the folder (see files_temp_dir.h) and answers its path.
Result<std::string> ensure_view_files_dir();

// Writes the bytes into the view folder under the last component of `filename` and opens the
// file: with the default application when `program` is absent or exactly "system", else by
// starting that program on it. Answers the file's path as text. The folder must exist.
Result<std::string> store_and_open_view_file(std::string_view filename, std::string_view bytes,
                                             const std::optional<std::string>& program);

}  // namespace zelvo::files
