/*
 * Stores received bytes as a file in the private view folder and opens it. The folder is created
 * and checked first, then the name is reduced to one path component, and only a completed write
 * leads to a launch.
 */
#include "files/view.h"

#include <fmt/format.h>

#include "files/io.h"
#include "files/launcher.h"
#include "files/temp_dir.h"

namespace zelvo::files {

Result<std::string> view_file_name(std::string_view filename) {
  // "a/b/" becomes "a/b" and then "b"; "///" becomes empty and is refused below.
  std::string_view name = filename;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    return err(fmt::format("invalid file name: \"{}\"", filename));
  }
  return std::string(name);
}

Result<std::string> ensure_view_files_dir() {
  return ensure_private_temp_dir(kViewFilesFolderName);
}

Result<std::string> store_and_open_view_file(std::string_view filename, std::string_view bytes,
                                             const std::optional<std::string>& program) {
  ZELVO_ASSIGN_OR_RETURN(const std::string dir, ensure_view_files_dir());
  ZELVO_ASSIGN_OR_RETURN(const std::string name, view_file_name(filename));
  const std::string path = dir + "/" + name;
  // write_file_bytes answers an errno-style number, 0 for success.
  if (const int e = write_file_bytes(path, bytes); e != 0) return err(os_error_text(e));
  if (!program || *program == "system") {
    ZELVO_RETURN_IF_ERROR(open_with_default_app(path));
  } else {
    ZELVO_RETURN_IF_ERROR(start_program_on(*program, path));
  }
  // The raw path is what gets opened; the text form is only for the answer.
  return path_text(path);
}

}  // namespace zelvo::files
