// The page's console log on disk: console_log_append and console_log_path. The file is
// <XDG data>/<application identifier>/imap-cache/console.log, moved aside to console.log.old once
// it has grown beyond 50 MiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/dispatcher.h"
#include "host/host.h"

namespace zelvo::commands {

inline constexpr std::uintmax_t kConsoleLogLimit = 52'428'800;

// <data_dir>/imap-cache/console.log, creating the folder and its missing parents.
Result<std::filesystem::path> console_log_file_path(const std::filesystem::path& data_dir);

// Appends `line` and a line feed, first moving a file larger than the limit aside.
Status append_console_line(const std::filesystem::path& file, std::string_view line);

void register_console_log_commands(app::CommandTable& table, host::Host& host);

}  // namespace zelvo::commands
