// Every IDLE watcher of the process, by account: removing an account stops its watchers, and
// changing its connection settings restarts them with the new ones. An account has at most two
// watching connections: INBOX with IDLE, and one folder watcher for every other mailbox, which
// follows the server's list of folders (watcher.h). A per-user connection limit of the server
// then leaves room for the account's pooled sessions.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"
#include "mail/idle/watcher.h"
#include "platform/runtime/broadcast.h"
#include "records/account_config.h"

namespace zelvo::mail {

// Has the account watched: INBOX by its IDLE watcher and every other mailbox by its folder
// watcher, each started on a thread of the task pool when it does not run yet. It connects with the
// settings of `config` (those of its mail backend), unless rewatch_account gave newer ones for the
// account since. Nothing starts for an account that stop_watching_account ended. Fails only when
// the watcher cannot be made.
Status watch_account(const records::AccountConfig& config,
                     const platform::runtime::BroadcastSender& events,
                     IdleWatchOptions options = {});

// The account's settings changed: when its connection settings differ from those its watchers
// use, each watcher is stopped and started again on the same mailbox with the new ones. Later
// starts use them too. Fails with the first watcher that could not be made again.
Status rewatch_account(const records::AccountConfig& config);

// The account is gone: its watchers stop (their connections are closed before this returns, or
// within a few seconds at worst) and no watcher starts for it any more.
void stop_watching_account(const std::string& account_id);

// The program ends: every watcher stops (as stop_watching_account) and none starts any more, so
// that no watcher reconnects while the process tears down.
void stop_all_watchers();

// The mailboxes the account's running watchers watch: INBOX, then those the folder watcher found
// in its last listing.
std::vector<std::string> watched_mailboxes(const std::string& account_id);

}  // namespace zelvo::mail
