// The sign-in commands of the page: oauth_start, oauth_complete and oauth_refresh.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_oauth_commands(app::CommandTable& table);

}  // namespace zelvo::commands
