// The start-up task: one saved account after another, index every mailbox into the mail cache,
// then watch its INBOX with IDLE, writing to the application log
//   "Indexed {} messages for {}" or "Index failed for {}: {}", then "IDLE on INBOX for {}".
#pragma once

#include "app/bridge_state.h"
#include "app/startup_index_work.h"

namespace zelvo::app {

// Works on the accounts registered when it starts (the read lock is held only to copy their
// settings); an account removed meanwhile is skipped. With no account it writes nothing.
void startup_index_task(BridgeState state, const AccountMailWork& work);

}  // namespace zelvo::app
