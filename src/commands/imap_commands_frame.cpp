/*
 * Finds an account and runs one operation on its backend under a single read lock.
 */
#include "commands/imap_commands_frame.h"

namespace zelvo::commands {

Result<nlohmann::json> call_mail_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<nlohmann::json>(mail::MailBackend&)>& operation) {
  // Must stay a named local: a temporary would unlock at once, and entry could dangle during the
  // operation.
  auto accounts = state.accounts->read();
  const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
  if (entry == nullptr) return err("account not found");
  return operation(*entry->mail);
}

}  // namespace zelvo::commands
