/*
 * Works out the data paths from the environment and the password database, as plain strings and
 * without touching the disk.
 */
#include "core/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zelvo::core {

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  // sysconf answers -1 when it knows no limit, hence the fallback size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return "";
}

std::string xdg_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is passed over, since its meaning would change with the working directory.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home = home_dir();
  if (home.empty()) return ".";
  return home + "/.local/share";
}

std::string imap_cache_dir() {
  return xdg_data_dir() + "/zelvo/imap-cache";
}

}  // namespace zelvo::core
