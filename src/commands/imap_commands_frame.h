// The frame of the account-scoped mail commands: the account map's read lock is taken after the
// arguments are read and held from the look-up until the backend call has returned and its reply
// value is built, so that adding, updating or removing an account waits for running operations.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "app/bridge_state.h"
#include "base/expected.h"
#include "mail/backend.h"

namespace zelvo::commands {

// "account not found" when no account has exactly that id; else what `operation` answers.
Result<nlohmann::json> call_mail_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<nlohmann::json>(mail::MailBackend&)>& operation);

}  // namespace zelvo::commands
