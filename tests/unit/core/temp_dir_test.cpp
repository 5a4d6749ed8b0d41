/*
 * Checks that the temporary directory follows TMPDIR word for word, even when it is empty or names
 * no directory, and is /tmp only when the variable is unset. The single test changes the process
 * environment and puts it back at the end.
 */
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zelvo::core {
namespace {

TEST(TempDir, TmpdirWhateverItHoldsElseSlashTmp) {
  const char* saved = std::getenv("TMPDIR");
  // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
  const std::optional<std::string> original =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;

  struct Case {
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp"},
      {"/var/tmp/zelvo", "/var/tmp/zelvo"},
      {"/no/such/dir", "/no/such/dir"},  // not checked here: opening a file there fails later
      {"", ""},
  };
  for (const auto& c : cases) {
    if (c.tmpdir) {
      ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(core::temp_dir().string(), c.expected) << "TMPDIR=" << c.tmpdir.value_or("(unset)");
  }

  if (original) {
    ::setenv("TMPDIR", original->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace zelvo::core
