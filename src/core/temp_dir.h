// The system's temporary directory, where the process's own logs go.
#pragma once

#include <filesystem>

namespace zelvo::core {

// The value of TMPDIR when that variable is set, whatever it holds; "/tmp" otherwise.
std::filesystem::path temp_dir();

}  // namespace zelvo::core
