/*
 * Creates the shared state and keeps the account registry. Registration builds an account's
 * backends through the factories and stores them as one entry; look-up and listing return pointers
 * into the map instead of copies. None of the map functions locks, so callers must hold the lock
 * for as long as they use the map or those pointers.
 */
#include "app/bridge_state.h"

namespace zelvo::app {

BridgeState make_bridge_state(AccountMap accounts,
                              std::shared_ptr<const BackendFactories> factories) {
  auto channel = platform::runtime::broadcast_channel(kEventCapacity);
  return BridgeState{std::make_shared<platform::runtime::RwLocked<AccountMap>>(std::move(accounts)),
                     std::move(channel.first), std::move(factories),
                     std::make_shared<platform::runtime::TaskGroup>()};
}

std::string bridge_register_account(AccountMap& map, records::AccountConfig config,
                                    const BackendFactories& factories) {
  // Copied now because `config` is moved into the entry below, while the id is still needed as key
  // and return value.
  std::string id = config.id;
  AccountEntry entry;
  entry.mail = factories.mail(config);

  // Both sides start with this stand-by backend, so neither pointer is ever null, whatever the DAV
  // steps below do.
  auto not_configured = std::make_shared<dav::NotConfiguredBackend>();
  entry.calendar = not_configured;
  entry.contacts = not_configured;
  // Refers into `config`, which must not be moved before the factory has run.
  const auto& base_url = config.caldav_url ? config.caldav_url : config.carddav_url;
  if (base_url && factories.dav) {
    if (auto dav = factories.dav(config, *base_url)) {
      // One DAV backend can serve both sides, but a side gets it just when its own URL is set.
      // With carddav_url alone, contacts use it and the calendar stays unconfigured.
      if (config.caldav_url) entry.calendar = dav;
      if (config.carddav_url) entry.contacts = dav;
    }
  }
  entry.config = std::move(config);
  map.insert_or_assign(id, std::move(entry));
  return id;
}

const AccountEntry* bridge_find_account(const AccountMap& map, const std::string& id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

std::vector<const AccountEntry*> bridge_list_accounts(const AccountMap& map) {
  std::vector<const AccountEntry*> entries;
  entries.reserve(map.size());
  for (const auto& [id, entry] : map) entries.push_back(&entry);
  return entries;
}

}  // namespace zelvo::app
