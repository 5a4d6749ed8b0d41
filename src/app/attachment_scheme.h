// The attachment URI scheme: the page loads a part of a message by URL (an image, a link, a frame)
// and the web view asks us for its bytes. Each request is answered from the account's mail backend
// on the task pool: 200 with the bytes, or 404 with the error text, logged under ATTACH.
#pragma once

#include <memory>

#include "app/bridge_state.h"
#include "host/host.h"
#include "platform/runtime/rw_locked.h"

namespace zelvo::app {

using SharedAccounts = std::shared_ptr<platform::runtime::RwLocked<app::AccountMap>>;

// The handler the host calls on its own thread: it starts a task for the request and returns.
host::SchemeHandler attachment_scheme_entry(SharedAccounts accounts);

// Answers one request, exactly once. Holds the account map's read lock from the look-up until the
// backend has delivered, so account changes wait for requests in flight.
void attachment_scheme_handler(const SharedAccounts& accounts, host::SchemeRequest request);

}  // namespace zelvo::app
