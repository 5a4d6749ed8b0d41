/*
 * Runs the start-up mail work account by account, on a snapshot of their settings. The account
 * lock is taken anew for the snapshot and for each later check, so it is not held during the slow
 * indexing. A failed index is only logged: the account is still watched afterwards.
 */
#include "app/startup_index.h"

#include <fmt/format.h>

#include "core/app_log.h"

namespace zelvo::app {

namespace {

// Returns copies, not entry pointers, because the entries belong to the map and may be gone once
// the read lock is released on return.
std::vector<records::AccountConfig> registered_configs(BridgeState& state) {
  std::vector<records::AccountConfig> configs;
  auto accounts = state.accounts->read();
  for (const AccountEntry* entry : bridge_list_accounts(*accounts)) {
    configs.push_back(entry->config);
  }
  return configs;
}

bool still_registered(BridgeState& state, const std::string& id) {
  auto accounts = state.accounts->read();
  return bridge_find_account(*accounts, id) != nullptr;
}

}  // namespace

void startup_index_task(BridgeState state, const AccountMailWork& work,
                        const std::stop_token& stop) {
  for (const records::AccountConfig& config : registered_configs(state)) {
    if (stop.stop_requested()) return;
    // Indexing a removed account would bring back the cache file its removal deleted.
    if (!still_registered(state, config.id)) continue;
    Result<uint64_t> indexed = work.index(config, stop);
    // A stop can also be what ended the indexing, so its count or error is not logged as a real
    // result.
    if (stop.stop_requested()) return;
    if (indexed.ok()) {
      core::app_log(core::log_category::bridge,
                    fmt::format("Indexed {} messages for {}", *indexed, config.name));
    } else {
      core::app_log(core::log_category::bridge,
                    fmt::format("Index failed for {}: {}", config.name, indexed.error()));
    }
    core::app_log(core::log_category::bridge, fmt::format("IDLE on INBOX for {}", config.name));
    Status watching = work.watch(config, "INBOX", state.events);
    if (!watching.ok()) {
      core::app_log(
          core::log_category::bridge,
          fmt::format("IDLE on INBOX for {} could not start: {}", config.name, watching.error()));
    }
  }
}

}  // namespace zelvo::app
