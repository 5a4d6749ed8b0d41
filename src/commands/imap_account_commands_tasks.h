// The background work of a newly added account: its first indexing, then one IDLE watcher per
// selectable mailbox (INBOX alone when the mailboxes cannot be listed). It runs in the state's
// task group, which shutdown stops and joins, and works from its own copy of the settings.
#pragma once

#include <stop_token>

#include "app/startup_index_work.h"
#include "platform/runtime/broadcast.h"
#include "platform/runtime/task_group.h"
#include "records/account_config.h"

namespace zelvo::commands {

// Runs on the calling thread: the outcome of the indexing is dropped, the watching starts in any
// case. Writes a log line only when a watcher cannot be started at all. A stop asked on `stop`
// ends it at the next step: no listing, no further watcher.
void index_new_account_task(const records::AccountConfig& config,
                            const platform::runtime::BroadcastSender& events,
                            const app::AccountMailWork& work, const std::stop_token& stop = {});

// index_new_account_task in `tasks` (nothing runs once the group is stopping).
void spawn_index_new_account_task(platform::runtime::TaskGroup& tasks,
                                  records::AccountConfig config,
                                  platform::runtime::BroadcastSender events,
                                  app::AccountMailWork work);

}  // namespace zelvo::commands
