// The commands that keep the set of standard accounts: imap_list_accounts, imap_add_account,
// imap_update_account and imap_remove_account. Each account lives in accounts.db (its secrets in
// the keyring), in the account map of the backend state, in its IMAP session pool, in its IDLE
// watchers and in its cache file; these commands keep all five in step.
//
// An account id from the page names a row, a keyring entry, a pool, watchers or a file only when
// it is a well-formed UUID of an account this program holds. Adds, updates and removes run one at
// a time; each takes the map's write lock only for its change of the map (and of the pool), and so
// waits for the running operations of every account.
#pragma once

#include "app/dispatcher.h"
#include "app/startup_index_work.h"

namespace zelvo::commands {

// `work` is what a new account's background task does (indexing, listing, watching).
void register_imap_account_commands(app::CommandTable& table, app::AccountMailWork work);

}  // namespace zelvo::commands
