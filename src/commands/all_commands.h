// Every command group of the application besides the shell's own (window, tray, console log and
// notification window), which start-up adds itself.
#pragma once

#include "app/dispatcher.h"
#include "host/host.h"

namespace zelvo::commands {

void register_all_commands(app::CommandTable& table, host::Host& host);

}  // namespace zelvo::commands
