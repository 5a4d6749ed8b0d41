/*
 * Deletes an account's cache database and its side files, going on past a failure and reporting
 * the first one.
 */
#include "commands/imap_account_commands_files.h"

#include <filesystem>
#include <system_error>

#include "base/uuid.h"
#include "core/data_dir.h"

namespace zelvo::commands {

Status delete_account_cache_files(const std::string& account_id) {
  if (!base::is_uuid_text(account_id)) return err("not an account id: " + account_id);
  const std::filesystem::path dir = core::imap_cache_dir();
  Status result;
  for (const char* suffix : {".db", ".db-wal", ".db-shm"}) {
    std::error_code ec;
    std::filesystem::remove(dir / (account_id + suffix), ec);
    // Later errors are dropped; a missing file leaves ec clear and counts as deleted.
    if (ec && result.ok()) result = err(account_id + suffix + ": " + ec.message());
  }
  return result;
}

}  // namespace zelvo::commands
