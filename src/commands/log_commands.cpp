/*
 * Registers js_log, which reads both texts before writing anything; the lambda given to
 * run_blocking borrows them by reference, so they must outlive the write.
 */
#include "commands/log_commands.h"

#include "core/app_log.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::commands {

void register_log_commands(app::CommandTable& table) {
  table.add("js_log", app::Mode::kAsync, [](app::CommandContext& c) -> Result<nlohmann::json> {
    ZELVO_ASSIGN_OR_RETURN(std::string level, c.args.text("level"));
    ZELVO_ASSIGN_OR_RETURN(std::string msg, c.args.text("msg"));
    platform::runtime::run_blocking([&] { core::app_log(level, msg); });
    return nlohmann::json(nullptr);
  });
}

}  // namespace zelvo::commands
