// The application log: one text file, zelvo-all-ostrane.log in the private log folder
// (core/log_dir.h), holding the lines of the current run as "[HH:MM:SS.mmm] [CATEGORY] message";
// the previous run's lines stay beside it as zelvo-all-ostrane.log.old. Only milestones and
// failures go here; never a password, a token or a message body.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::core {

// The categories the native side writes; the page's js_log adds its own levels.
namespace log_category {
inline constexpr std::string_view system = "SYSTEM";
inline constexpr std::string_view bridge = "BRIDGE";
inline constexpr std::string_view attach = "ATTACH";
}  // namespace log_category

// Appends one line from any thread; lines of different threads never interleave. The first call
// of the process opens the file, keeping what an earlier run left as the .old file. A log that
// cannot be opened never stops the program: "Failed to open log file: <reason>" goes to standard
// error once and the run goes on without a log. A line that cannot be written is lost without a
// word.
void app_log(std::string_view category, std::string_view message);

// <log folder>/zelvo-all-ostrane.log.
std::filesystem::path app_log_path();

// "[HH:MM:SS.mmm] [category] message\n" with the time of day of `when` in local time. The message
// is written unchanged, line feeds included.
std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view category,
                            std::string_view message);

// Opens a log file for writing, emptied, readable by the owner only (0600).
// Refuses a symbolic link, and anything but a regular file of this user with one link, so that
// nobody else can steer the writes into another file. The caller owns the descriptor.
Result<int> open_log_file(const std::filesystem::path& path);

}  // namespace zelvo::core
