// How the calendar and contacts commands reach an account's backend: under the account map's
// read lock from the look-up until the reply value is built, so that adding, updating or removing
// the account waits for the operation. Afterwards, a token refreshed on the way is also written
// into the running account's record, so that the page lists (and saves back) the current tokens.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "app/bridge_state.h"
#include "base/expected.h"
#include "dav/backends.h"

namespace zelvo::app {

// "account not found" when no account has that id; otherwise the operation's result.
Result<nlohmann::json> call_calendar_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<nlohmann::json>(dav::CalendarBackend&)>& operation);
Result<nlohmann::json> call_contacts_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<nlohmann::json>(dav::ContactsBackend&)>& operation);

}  // namespace zelvo::app
