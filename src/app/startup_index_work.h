// What the start-up task and the new-account task do to one account: index its mailboxes into
// the mail cache, list the mailboxes a watcher can select, and start an IDLE watcher. The real
// work goes through the IMAP backend; tests put their own in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/runtime/broadcast.h"
#include "records/account_config.h"

namespace zelvo::app {

struct AccountMailWork {
  // Every mailbox of the account brought into its cache: the number of messages indexed. A stop
  // asked on the token ends it between mailboxes.
  std::function<Result<uint64_t>(const records::AccountConfig&, std::stop_token)> index;
  // The raw names of the mailboxes not marked \Noselect, in the server's order.
  std::function<Result<std::vector<std::string>>(const records::AccountConfig&)>
      selectable_mailboxes;
  // Has the account watched, `mailbox` among its mailboxes, sending on `events`. The IMAP work
  // watches every mailbox of the account at the first call and ignores later ones.
  std::function<Status(const records::AccountConfig&, const std::string& mailbox,
                       const platform::runtime::BroadcastSender& events)>
      watch;
};

// The work over the IMAP backend: a new adapter of the account for the indexing and the listing
// (sessions from the account's pool), and a watcher from the registry of IDLE watchers.
AccountMailWork imap_account_mail_work();

}  // namespace zelvo::app
