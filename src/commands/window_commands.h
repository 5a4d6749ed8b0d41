// The main window's commands: window_hide, window_show_and_focus and window_pop, and
// show_main_window, which the tray and the notification window also use.
#pragma once

#include "app/dispatcher.h"
#include "host/host.h"

namespace zelvo::commands {

inline constexpr const char* kMainWindow = "main";

// Shows, unminimizes and focuses the main window when it exists; main thread.
void show_main_window(host::Host& host);

void register_window_commands(app::CommandTable& table, host::Host& host);

}  // namespace zelvo::commands
