/*
 * Picks the base folder from the environment without checking that it exists.
 */
#include "core/temp_dir.h"

#include <cstdlib>

namespace zelvo::core {

std::filesystem::path temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

}  // namespace zelvo::core
