// The page's cache-file commands: get_cache_file_path, read_cache_file, write_cache_file and
// delete_cache_file, each a task on the pool.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_cache_commands(app::CommandTable& table);

}  // namespace zelvo::commands
