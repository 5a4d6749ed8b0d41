// The backend state every command and background task reaches: the live accounts, each with its
// three backends, behind one fair read/write lock, the sending side of the IMAP event channel, and
// the accounts' background tasks (indexing), which shutdown stops and joins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dav/backends.h"
#include "mail/backend.h"
#include "platform/runtime/broadcast.h"
#include "platform/runtime/rw_locked.h"
#include "platform/runtime/task_group.h"
#include "records/account_config.h"

namespace zelvo::app {

struct AccountEntry {
  records::AccountConfig config;
  std::shared_ptr<mail::MailBackend> mail;
  std::shared_ptr<dav::CalendarBackend> calendar;
  std::shared_ptr<dav::ContactsBackend> contacts;
};

using AccountMap = std::unordered_map<std::string, AccountEntry>;

// How the registry builds an account's backends. The mail factory never fails; the DAV factory
// gets the base URL (caldav_url, else carddav_url) and returns null when the account's HTTP
// client cannot be built, in which case both sides stand by as not configured.
struct BackendFactories {
  std::function<std::shared_ptr<mail::MailBackend>(const records::AccountConfig&)> mail;
  std::function<std::shared_ptr<dav::DavBackend>(const records::AccountConfig&,
                                                 const std::string& base_url)>
      dav;
};

// Copies share the same objects.
struct BridgeState {
  std::shared_ptr<platform::runtime::RwLocked<AccountMap>> accounts;
  platform::runtime::BroadcastSender events;
  std::shared_ptr<const BackendFactories> factories;
  // The start-up indexing and the first indexing of each added account. Whoever ends the state
  // (the program at exit, a test) calls stop_and_join so that none of them still opens an IMAP
  // session while the process tears down.
  std::shared_ptr<platform::runtime::TaskGroup> tasks;
};

// Capacity of the IMAP event channel.
inline constexpr size_t kEventCapacity = 64;

// Puts the map behind the lock and creates the event channel, whose first receiver is dropped:
// messages sent while nobody subscribed are discarded.
BridgeState make_bridge_state(AccountMap accounts,
                              std::shared_ptr<const BackendFactories> factories);

// Builds the account's entry and inserts it under config.id, replacing (and dropping) any entry
// with that id. The caller holds the write lock (or owns the map before any lock exists).
std::string bridge_register_account(AccountMap& map, records::AccountConfig config,
                                    const BackendFactories& factories);

// Exact, case-sensitive lookup; the pointer is valid while the caller holds the lock.
const AccountEntry* bridge_find_account(const AccountMap& map, const std::string& id);

// Every entry once, in the map's order.
std::vector<const AccountEntry*> bridge_list_accounts(const AccountMap& map);

}  // namespace zelvo::app
