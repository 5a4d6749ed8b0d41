/*
 * Derives the folder's path afresh for its callers and empties it: a folder that cannot be found
 * counts as cleared, and the private-folder check must pass before the recursive removal starts.
 */
#include "files/blob_dir.h"

#include <sys/stat.h>

#include <filesystem>

#include "files/io.h"
#include "files/temp_dir.h"

namespace zelvo::files {

std::string blob_dir() {
  return zelvo_temp_root() + "/" + kBlobFolderName;
}

Status clear_blob_dir() {
  const std::string dir = blob_dir();
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return {};
  ZELVO_RETURN_IF_ERROR(check_private_temp_dir(kBlobFolderName));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) return err(os_error_text(ec.value()));
  return {};
}

}  // namespace zelvo::files
