// The page's commands for opening and downloading: open_url, save_to_temp_and_open,
// download_and_open, download_file_base64 and download_to_disk, each a task on the pool.
#pragma once

#include <string_view>

#include "app/dispatcher.h"
#include "base/expected.h"

namespace zelvo::commands {

// Whether open_url may hand the URL to the desktop: http, https, mailto and tel only.
Status check_openable_url(std::string_view url);

void register_files_commands(app::CommandTable& table);

}  // namespace zelvo::commands
