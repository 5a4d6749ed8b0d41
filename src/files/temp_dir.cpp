/*
 * Creates and checks the program's private folders under the shared temporary directory. Each
 * folder goes through the same check, which reports an absent entry through a flag instead of an
 * error, so callers decide whether to create it or leave it. The root is always handled before the
 * subfolder inside it.
 */
#include "files/temp_dir.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/temp_dir.h"
#include "files/io.h"

namespace zelvo::files {
namespace {

// Checks an existing entry; `missing` tells whether it was absent.
Status check_ours(const std::string& path, bool& missing) {
  struct stat st {};
  missing = false;
  // lstat looks at the entry itself; stat would follow a symbolic link and the link test below
  // could never match.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      missing = true;
      return {};
    }
    return err(os_error_text(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    return err(fmt::format("refusing to use {}: it is a symbolic link", path_text(path)));
  }
  if (!S_ISDIR(st.st_mode)) {
    return err(fmt::format("refusing to use {}: it is not a directory", path_text(path)));
  }
  if (st.st_uid != geteuid()) {
    return err(fmt::format("refusing to use {}: it belongs to another user", path_text(path)));
  }
  // 077 covers the group and other bits: mode 0755 leaves 055, so the folder is narrowed to 0700,
  // while 0700 leaves 0 and is untouched.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return err(os_error_text(errno));
  }
  return {};
}

Status ensure_ours(const std::string& path) {
  bool missing = false;
  ZELVO_RETURN_IF_ERROR(check_ours(path, missing));
  if (!missing) return {};
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return err(os_error_text(errno));
  // Made by us, or by someone who won the race: check again either way.
  return check_ours(path, missing);
}

}  // namespace

std::string zelvo_temp_root() {
  return (core::temp_dir() / "zelvo").string();
}

Result<std::string> ensure_private_temp_dir(std::string_view name) {
  ZELVO_RETURN_IF_ERROR(create_dir_all(core::temp_dir().string()));
  const std::string root = zelvo_temp_root();
  ZELVO_RETURN_IF_ERROR(ensure_ours(root));
  const std::string dir = root + "/" + std::string(name);
  ZELVO_RETURN_IF_ERROR(ensure_ours(dir));
  return dir;
}

Status check_private_temp_dir(std::string_view name) {
  const std::string root = zelvo_temp_root();
  bool missing = false;
  ZELVO_RETURN_IF_ERROR(check_ours(root, missing));
  // Without the root there can be no subfolder to check.
  if (missing) return {};
  return check_ours(root + "/" + std::string(name), missing);
}

}  // namespace zelvo::files
