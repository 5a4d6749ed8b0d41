// An account's cache database on disk: <imap_cache_dir>/<id>.db with its -wal and -shm files.
#pragma once

#include <string>

#include "base/expected.h"

namespace zelvo::commands {

// Deletes the three files; a missing file is no failure. The id must be a UUID (it names files):
// any other text touches nothing and fails.
Status delete_account_cache_files(const std::string& account_id);

}  // namespace zelvo::commands
