#include "commands/imap_account_commands.h"

#include <fmt/format.h>

#include <mutex>

#include "base/uuid.h"
#include "commands/imap_account_commands_files.h"
#include "commands/imap_account_commands_page_config.h"
#include "commands/imap_account_commands_tasks.h"
#include "core/accounts_db.h"
#include "core/app_log.h"
#include "mail/idle/watcher_registry.h"
#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"

namespace zelvo::commands {

namespace {

using nlohmann::json;
using records::AccountConfig;

// Adds, updates and removes one at a time, so that the database, the keyring, the map, the pool
// and the watchers of an account never see two changes interleaved.
std::mutex& account_changes() {
  static std::mutex* m = new std::mutex;
  return *m;
}

void log_failure(const std::string& what, const std::string& account_id, const Status& s) {
  if (!s.ok()) {
    core::app_log(core::log_category::bridge,
                  fmt::format("{} of account {} failed: {}", what, account_id, s.error()));
  }
}

// Writes the account's row and its secrets (for an account already saved, putting its keyring
// entries back when the row fails). A change that cannot be saved is refused before it reaches
// the running state: it would be gone at the next start while the page believed it made.
Status save_account(const AccountConfig& config, bool replacing) {
  auto db = core::open_accounts_db();
  if (!db) {
    core::app_log(core::log_category::bridge,
                  fmt::format("accounts.db cannot be opened: account {} not saved", config.id));
    return err("could not save the account: accounts.db cannot be opened");
  }
  Status saved = replacing ? core::replace_account_config(*db, config)
                           : core::save_account_config(*db, config);
  if (!saved) return err("could not save the account: " + saved.error());
  return {};
}

Result<json> list_accounts(app::CommandContext& c) {
  json reply = json::array();
  auto accounts = c.state.accounts->read();
  for (const app::AccountEntry* entry : app::bridge_list_accounts(*accounts)) {
    reply.push_back(records::account_config_to_value(entry->config));
  }
  return reply;
}

Result<json> add_account(app::CommandContext& c, const app::AccountMailWork& work) {
  ZELVO_ASSIGN_OR_RETURN(json page_config, c.args.value("config"));
  std::lock_guard changes(account_changes());
  AccountConfig config = account_config_from_page(page_config, base::new_uuid_v4());
  if (Status saved = save_account(config, false); !saved) {
    // The secrets the keyring took belong to no saved account.
    log_failure("forgetting the secrets", config.id, core::delete_account_secrets(config.id));
    return std::move(saved).take_error();
  }
  spawn_index_new_account_task(*c.state.tasks, config, c.state.events, work);
  std::string id;
  {
    auto accounts = c.state.accounts->write();
    id = app::bridge_register_account(*accounts, std::move(config), *c.state.factories);
  }
  return json{{"id", id}};
}

Result<json> update_account(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(json page_config, c.args.value("config"));
  std::lock_guard changes(account_changes());
  if (!base::is_uuid_text(account_id)) return err("account not found");
  std::optional<AccountConfig> old;
  {
    auto accounts = c.state.accounts->read();
    if (const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id)) {
      old = entry->config;
    }
  }
  if (!old) return err("account not found");

  AccountConfig config = account_config_from_page(page_config, account_id);
  ZELVO_RETURN_IF_ERROR(save_account(config, true));
  const mail::ImapConnParams params = mail::ImapAdapter(config).conn_params();
  const bool reconnect = params != mail::ImapAdapter(*old).conn_params();
  {
    auto accounts = c.state.accounts->write();
    app::bridge_register_account(*accounts, config, *c.state.factories);
    // No operation of the account runs under the write lock, so closing its old sessions
    // interrupts none of them.
    if (reconnect) mail::replace_pool(account_id, params);
  }
  if (reconnect)
    log_failure("restarting the IDLE watchers", account_id, mail::rewatch_account(config));
  return json(nullptr);
}

Result<json> remove_account(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  std::lock_guard changes(account_changes());
  if (!base::is_uuid_text(account_id)) return err("account not found");
  bool held = false;
  {
    auto accounts = c.state.accounts->write();
    held = accounts->erase(account_id) > 0;
    if (held) mail::close_pool(account_id);
  }
  if (held) mail::stop_watching_account(account_id);

  // The row and the cache go only after the account has left the map and its watchers and pool
  // have stopped, so that no running operation writes the cache again.
  if (auto db = core::open_accounts_db()) {
    if (held || core::has_account_row(*db, account_id)) {
      log_failure("deleting the saved row", account_id, core::delete_account(*db, account_id));
      log_failure("deleting the cache", account_id, delete_account_cache_files(account_id));
    }
  } else {
    core::app_log(core::log_category::bridge,
                  fmt::format("accounts.db cannot be opened: account {} stays saved", account_id));
  }
  if (!held) return err("account not found");
  return json(nullptr);
}

}  // namespace

void register_imap_account_commands(app::CommandTable& table, app::AccountMailWork work) {
  using app::Mode;
  table.add("imap_list_accounts", Mode::kAsync, list_accounts);
  table.add("imap_add_account", Mode::kAsync,
            [work = std::move(work)](app::CommandContext& c) { return add_account(c, work); });
  table.add("imap_update_account", Mode::kAsync, update_account);
  table.add("imap_remove_account", Mode::kAsync, remove_account);
}

}  // namespace zelvo::commands
