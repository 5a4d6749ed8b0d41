/*
 * Runs a calendar or contacts operation on an account's backend and afterwards saves any tokens
 * the backend refreshed. Both public calls share one template, which differs by the entry member
 * it picks. The work has two phases with separate locks: the operation under the read lock, then
 * the token update under the write lock.
 */
#include "app/dav_account_call.h"

#include <memory>
#include <optional>

#include "dav/caldav_adapter.h"

namespace zelvo::app {

namespace {

using nlohmann::json;

// Compares object identity, since an account updated in the meantime has the same id but another
// adapter. The casts give null for other backends, which would equal a null `adapter`, so callers
// must rule that out first.
bool entry_uses(const app::AccountEntry& entry, const dav::CalDavAdapter* adapter) {
  return dynamic_cast<const dav::CalDavAdapter*>(entry.calendar.get()) == adapter ||
         dynamic_cast<const dav::CalDavAdapter*>(entry.contacts.get()) == adapter;
}

// Writes tokens refreshed by the adapter into the account's record, when the account is still
// registered with this adapter (an update since then brought its own tokens).
void keep_refreshed_tokens(app::BridgeState& state, const std::string& account_id,
                           dav::CalDavAdapter* adapter) {
  if (adapter == nullptr) return;
  // Taken before locking, so a call without a refresh never needs the write lock.
  auto values = adapter->take_refreshed_tokens();
  if (!values) return;
  // The caller must have released its read lock by now, or this would wait for itself.
  auto accounts = state.accounts->write();
  auto it = accounts->find(account_id);
  if (it == accounts->end() || !entry_uses(it->second, adapter)) return;
  records::AccountConfig& config = it->second.config;
  config.oauth2_token = values->access_token;
  config.oauth2_refresh_token = values->refresh_token;
  config.oauth2_token_expires_at = values->expires_at;
}

template <class Backend>
Result<json> call_backend(app::BridgeState& state, const std::string& account_id,
                          std::shared_ptr<Backend> app::AccountEntry::*side,
                          const std::function<Result<json>(Backend&)>& operation) {
  // This shared pointer keeps the backend alive after the lock is released, even if the account is
  // removed before the tokens are taken.
  std::shared_ptr<Backend> backend;
  // Declared outside the block so that the result outlives the lock under which it is made.
  std::optional<Result<json>> result;
  {
    auto accounts = state.accounts->read();
    const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
    if (entry == nullptr) return err("account not found");
    backend = entry->*side;
    result.emplace(operation(*backend));
  }
  // Runs even when the operation returned an error, as tokens may have been refreshed before it
  // failed. Backends that are not CalDavAdapter cast to null and are skipped.
  keep_refreshed_tokens(state, account_id, dynamic_cast<dav::CalDavAdapter*>(backend.get()));
  return *std::move(result);
}

}  // namespace

Result<json> call_calendar_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<json>(dav::CalendarBackend&)>& operation) {
  return call_backend(state, account_id, &app::AccountEntry::calendar, operation);
}

Result<json> call_contacts_backend(
    app::BridgeState& state, const std::string& account_id,
    const std::function<Result<json>(dav::ContactsBackend&)>& operation) {
  return call_backend(state, account_id, &app::AccountEntry::contacts, operation);
}

}  // namespace zelvo::app
