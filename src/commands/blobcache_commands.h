// The page's blob commands: blob_stage and blob_read run as tasks; blob_exists, blob_delete and
// blob_clear_all answer within the dispatcher's call.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_blob_commands(app::CommandTable& table);

}  // namespace zelvo::commands
