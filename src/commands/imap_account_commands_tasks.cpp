#include "commands/imap_account_commands_tasks.h"

#include <fmt/format.h>

#include "core/app_log.h"

namespace zelvo::commands {

void index_new_account_task(const records::AccountConfig& config,
                            const platform::runtime::BroadcastSender& events,
                            const app::AccountMailWork& work, const std::stop_token& stop) {
  // The first indexing fills the cache ahead of the page; what fails here is fetched again when
  // the page lists the mailbox, so the outcome does not matter.
  (void)work.index(config, stop);
  if (stop.stop_requested()) return;
  auto listed = work.selectable_mailboxes(config);
  const std::vector<std::string> watched =
      listed.ok() ? std::move(listed).value() : std::vector<std::string>{"INBOX"};
  for (const std::string& mailbox : watched) {
    if (stop.stop_requested()) return;
    Status watching = work.watch(config, mailbox, events);
    if (!watching.ok()) {
      core::app_log(core::log_category::bridge,
                    fmt::format("IDLE on {} for {} could not start: {}", mailbox, config.name,
                                watching.error()));
    }
  }
}

void spawn_index_new_account_task(platform::runtime::TaskGroup& tasks,
                                  records::AccountConfig config,
                                  platform::runtime::BroadcastSender events,
                                  app::AccountMailWork work) {
  tasks.spawn([config = std::move(config), events = std::move(events),
               work = std::move(work)](const std::stop_token& stop) {
    index_new_account_task(config, events, work, stop);
  });
}

}  // namespace zelvo::commands
