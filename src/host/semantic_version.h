// A semantic version: numeric major, minor and patch, an optional pre-release after "-" and build
// metadata after "+".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::host {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace zelvo::host
