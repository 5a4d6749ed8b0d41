// The background work of a newly added account: its first indexing, then one IDLE watcher per
// selectable mailbox (INBOX alone when the mailboxes cannot be listed). Detached: nothing waits
// for it, and it works from its own copy of the settings.
#pragma once

#include "app/startup_index_work.h"
#include "platform/runtime/broadcast.h"
#include "records/account_config.h"

namespace zelvo::commands {

// Runs on the calling thread: the outcome of the indexing is dropped, the watching starts in any
// case. Writes a log line only when a watcher cannot be started at all.
void index_new_account_task(const records::AccountConfig& config,
                            const platform::runtime::BroadcastSender& events,
                            const app::AccountMailWork& work);

// index_new_account_task on a thread of the task pool.
void spawn_index_new_account_task(records::AccountConfig config,
                                  platform::runtime::BroadcastSender events,
                                  app::AccountMailWork work);

}  // namespace zelvo::commands
