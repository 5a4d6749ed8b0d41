// The page's own secrets in the desktop keyring: store_credential, get_credential and
// delete_credential, one entry per key under the service "zelvo-desktop".
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_credential_commands(app::CommandTable& table);

}  // namespace zelvo::commands
