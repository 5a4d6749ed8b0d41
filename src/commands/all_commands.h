// Every command group of the application besides the shell's own (window, tray, console log and
// notification window), which start-up adds itself.
#pragma once

#include "main/dispatcher.h"
#include "platform/host/host.h"

namespace zelvo::commands {

void register_all_commands(app::CommandTable& table, platform::host::Host& host);

}  // namespace zelvo::commands
