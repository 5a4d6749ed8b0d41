#include "commands/imap_account_commands_tasks.h"

#include <fmt/format.h>

#include "core/app_log.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::commands {

void index_new_account_task(const records::AccountConfig& config,
                            const platform::runtime::BroadcastSender& events,
                            const app::AccountMailWork& work) {
  (void)work.index(config);
  auto listed = work.selectable_mailboxes(config);
  const std::vector<std::string> watched =
      listed.ok() ? std::move(listed).value() : std::vector<std::string>{"INBOX"};
  for (const std::string& mailbox : watched) {
    Status watching = work.watch(config, mailbox, events);
    if (!watching.ok()) {
      core::app_log(core::log_category::bridge,
                    fmt::format("IDLE on {} for {} could not start: {}", mailbox, config.name,
                                watching.error()));
    }
  }
}

void spawn_index_new_account_task(records::AccountConfig config,
                                  platform::runtime::BroadcastSender events,
                                  app::AccountMailWork work) {
  platform::runtime::spawn(
      [config = std::move(config), events = std::move(events), work = std::move(work)] {
        index_new_account_task(config, events, work);
      });
}

}  // namespace zelvo::commands
