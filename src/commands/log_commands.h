// The page's own lines in the application log.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

// js_log {level, msg}: one application-log line of category `level`; answers null.
void register_log_commands(app::CommandTable& table);

}  // namespace zelvo::commands
