/*
 * Prepares the private log folder and rotates a log inside it. open_session_log first has
 * ensure_log_dir create or check the folder, then renames the old file, and only then opens the
 * new one.
 */
#include "core/log_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/app_log.h"
#include "core/temp_dir.h"

namespace zelvo::core {

std::filesystem::path log_dir() {
  return temp_dir() / fmt::format("zelvo-all-logs-{}", ::geteuid());
}

Result<std::filesystem::path> ensure_log_dir() {
  const std::filesystem::path dir = log_dir();
  // An existing name is accepted for now; the checks below decide whether it will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return err(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the directory test below.
  if (::lstat(dir.c_str(), &st) != 0) {
    return err(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return err(fmt::format("{} is not a private folder of this user", dir.string()));
  }
  // For example, mode 0755 leaves 055 under the mask and is tightened.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return err(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  }
  return dir;
}

Result<int> open_session_log(const std::string& name) {
  ZELVO_ASSIGN_OR_RETURN(std::filesystem::path dir, ensure_log_dir());
  const std::filesystem::path path = dir / name;
  // Inside a folder only this user can write, the rename cannot be steered elsewhere.
  if (std::rename(path.c_str(), (dir / (name + ".old")).c_str()) != 0 && errno != ENOENT) {
    return err(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  }
  return open_log_file(path);
}

}  // namespace zelvo::core
