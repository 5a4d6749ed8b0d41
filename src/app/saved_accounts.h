// Start-up reading of the saved accounts into the account map.
#pragma once

#include "app/bridge_state.h"

namespace zelvo::app {

// Reads every row of accounts.db (rows that do not parse are skipped), fills the secrets from the
// keyring, moves secrets still stored in clear by older versions into the keyring, logs
// "Loaded {} saved accounts" and one "  Restoring: {} ({})" line per account, and registers each.
// No database means no accounts and no line. Returns the number of accounts read.
size_t load_saved_accounts(AccountMap& map, const BackendFactories& factories);

}  // namespace zelvo::app
