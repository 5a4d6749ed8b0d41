// The saved accounts: accounts.db in the data directory, one row per account holding its
// AccountConfig as JSON text with the secret fields blanked; the secrets live in the keyring.
#pragma once

#include <optional>
#include <string>

#include "base/expected.h"
#include "platform/sqlite/sqlite_db.h"
#include "records/account_config.h"

namespace zelvo::core {

// Creates the data directory (owner only: it holds mail) and opens accounts.db (owner only too),
// creating the table when missing. None when the directory or the database cannot be opened.
std::optional<platform::sqlite::Database> open_accounts_db();

// Moves the non-empty secret fields to the keyring, then writes the record with those secrets
// blanked. A secret the keyring does not take (no keyring reachable) stays in the row, as rows of
// older versions kept them, in the owner-only accounts.db; the next start moves it into the
// keyring once one answers (load_saved_accounts). Answers the row's failure: a change that is not
// saved is an error, since it would be gone at the next start.
Status save_account_config(platform::sqlite::Database& db, const records::AccountConfig& config);

// save_account_config for a saved account that changes: when the row cannot be written, the
// keyring entries the save changed are put back as they were before, so that the row and the
// keyring take the change together or not at all. Answers the row's failure.
Status replace_account_config(platform::sqlite::Database& db, const records::AccountConfig& config);

// The two halves of save_account_config: the non-empty secrets into the keyring (failures
// logged, the first returned), and the row with every secret blanked.
Status store_account_secrets(const records::AccountConfig& config);
Status write_account_row(platform::sqlite::Database& db, const records::AccountConfig& config);

// Fills each secret field that the stored text carries empty or null from the keyring.
void fill_secrets_from_keyring(records::AccountConfig& config);

// Whether the account has a row; false also when the table cannot be read.
bool has_account_row(platform::sqlite::Database& db, const std::string& account_id);

// Removes the account's row and its keyring entries.
Status delete_account(platform::sqlite::Database& db, const std::string& account_id);
// Removes the account's keyring entries (a missing entry is no failure).
Status delete_account_secrets(const std::string& account_id);

// The account's stored record with its secrets filled in, or the reader's error.
Result<records::AccountConfig> load_account_config(platform::sqlite::Database& db,
                                                   const std::string& account_id);

}  // namespace zelvo::core
