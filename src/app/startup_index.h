// The start-up task: one saved account after another, index every mailbox into the mail cache,
// then watch its INBOX with IDLE, writing to the application log
//   "Indexed {} messages for {}" or "Index failed for {}: {}", then "IDLE on INBOX for {}".
#pragma once

#include <stop_token>

#include "app/bridge_state.h"
#include "app/startup_index_work.h"

namespace zelvo::app {

// Works on the accounts registered when it starts (the read lock is held only to copy their
// settings); an account removed meanwhile is skipped. With no account it writes nothing. A stop
// asked on `stop` (shutdown) ends it at the next step, with nothing more logged or watched.
void startup_index_task(BridgeState state, const AccountMailWork& work,
                        const std::stop_token& stop = {});

}  // namespace zelvo::app
