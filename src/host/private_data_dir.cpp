/*
 * Works from the outside in: missing parents, the data folder itself, the folders WebKit would
 * otherwise make, then whatever folders already lie there. The first error ends the run, and only
 * the data folder and its direct children are forced to 0700.
 */
#include "host/private_data_dir.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace zelvo::host {

namespace fs = std::filesystem;

namespace {

Unexpected<Error> failure(const fs::path& path, const std::error_code& ec) {
  return err(fmt::format("{}: {}", path.string(), ec.message()));
}

Status make_dir_0700(const fs::path& path) {
  // The umask can narrow this mode and an existing path keeps its own, so permissions are set
  // again below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return failure(path, std::error_code(errno, std::generic_category()));
  }
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return err(fmt::format("{}: not a folder", path.string()));
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return failure(path, ec);
  return {};
}

}  // namespace

Status make_private_data_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return failure(dir.parent_path(), ec);
  ZELVO_RETURN_IF_ERROR(make_dir_0700(dir));
  for (std::string_view name : kWebKitDataFolders) ZELVO_RETURN_IF_ERROR(make_dir_0700(dir / name));
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    std::error_code kind;
    // The link test comes first because is_directory follows links.
    if (entry.is_symlink(kind) || !entry.is_directory(kind)) continue;
    ZELVO_RETURN_IF_ERROR(make_dir_0700(entry.path()));
  }
  if (ec) return failure(dir, ec);
  return {};
}

}  // namespace zelvo::host
