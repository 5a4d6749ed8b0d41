/*
 * Keeps a process-wide table of running watchers behind one mutex. watch_account starts what is
 * missing; the rewatch and stop functions move watchers out of the table under the lock, release
 * it, and only then stop them and wait for their threads. A wait can take seconds, and other
 * callers need the table meanwhile. Because the table can change during such a wait,
 * rewatch_account looks the account up again before it restarts anything.
 */
#include "mail/idle/watcher_registry.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "mail/imap/adapter.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::mail {

namespace {

// How long a stop waits for a watcher to let go of its connection.
constexpr std::chrono::seconds kStopWait{5};

// A started watcher, with what rewatch_account needs to make it again and `ended`, which becomes
// ready once run() has returned.
struct Running {
  std::string mailbox;  // "" for the folder watcher
  platform::runtime::BroadcastSender events;
  IdleWatchOptions options;
  std::shared_ptr<IdleWatcher> watcher;
  std::shared_future<void> ended;
};

// `params` serves every later start and stays here even while `running` is empty.
struct AccountWatchers {
  ImapConnParams params;
  std::vector<Running> running;
};

// Nothing erases from `removed`, so the id of an ended account stays barred until the process
// exits.
struct Registry {
  std::mutex mutex;  // never held across a network wait
  std::unordered_map<std::string, AccountWatchers> accounts;
  std::unordered_set<std::string> removed;
  bool closed = false;  // stop_all_watchers was called
};

// Never destroyed: watcher threads may outlive static destruction at exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

Result<Running> start(const ImapConnParams& params, const std::string& account_id,
                      const std::string& mailbox, const platform::runtime::BroadcastSender& events,
                      IdleWatchOptions options) {
  ZELVO_ASSIGN_OR_RETURN(
      std::shared_ptr<IdleWatcher> watcher,
      mailbox.empty() ? IdleWatcher::create_folder_watcher(params, account_id, events, options)
                      : IdleWatcher::create(params, account_id, mailbox, events, options));
  // The task shares ownership of the promise and the watcher, so both stay alive when a stop gives
  // up waiting and drops its Running.
  auto ended = std::make_shared<std::promise<void>>();
  Running running{mailbox, events, options, watcher, ended->get_future().share()};
  platform::runtime::spawn([watcher, ended] {
    watcher->run();
    ended->set_value();
  });
  return running;
}

// All are signalled before the first wait, so they wind down side by side. The waits follow one
// another: two watchers that do not end cost about 10 s.
void stop_all(const std::vector<Running>& running) {
  for (const auto& r : running) r.watcher->stop();
  for (const auto& r : running) r.ended.wait_for(kStopWait);
}

}  // namespace

Status watch_account(const records::AccountConfig& config,
                     const platform::runtime::BroadcastSender& events, IdleWatchOptions options) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.closed || r.removed.contains(config.id)) return {};
  auto [it, created] = r.accounts.try_emplace(config.id);
  if (created) it->second.params = ImapAdapter(config).conn_params();
  for (const std::string watcher_mailbox : {"INBOX", ""}) {
    bool running = false;
    for (const auto& other : it->second.running) {
      running = running || other.mailbox == watcher_mailbox;
    }
    if (running) continue;
    // On failure a watcher started earlier in the loop stays registered, so a later call starts
    // only the missing one.
    ZELVO_ASSIGN_OR_RETURN(Running started,
                           start(it->second.params, config.id, watcher_mailbox, events, options));
    it->second.running.push_back(std::move(started));
  }
  return {};
}

Status rewatch_account(const records::AccountConfig& config) {
  const ImapConnParams params = ImapAdapter(config).conn_params();
  std::vector<Running> old;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    if (r.closed || r.removed.contains(config.id)) return {};
    // An account not watched yet gets an entry without watchers, so that a later watch_account
    // finds these settings and does not take those of its own `config`.
    auto [it, created] = r.accounts.try_emplace(config.id);
    if (!created && it->second.params == params) return {};
    it->second.params = params;
    old = std::move(it->second.running);
    it->second.running.clear();
  }
  stop_all(old);
  std::lock_guard lock(r.mutex);
  // While the lock was free the account may have been removed or the whole table cleared; a
  // restart would then bring back a watcher that was meant to end.
  auto it = r.accounts.find(config.id);
  if (it == r.accounts.end() || r.removed.contains(config.id)) return {};
  Status first_failure;
  for (const auto& o : old) {
    // The settings are read from the entry again, so those of another rewatch_account call made
    // during the wait win.
    auto running = start(it->second.params, config.id, o.mailbox, o.events, o.options);
    if (running.ok()) {
      it->second.running.push_back(std::move(*running));
    } else if (first_failure.ok()) {
      first_failure = std::move(running).take_error();
    }
  }
  return first_failure;
}

void stop_watching_account(const std::string& account_id) {
  std::vector<Running> old;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    // Marked before the lookup, so that an account without watchers is barred as well.
    r.removed.insert(account_id);
    auto it = r.accounts.find(account_id);
    if (it == r.accounts.end()) return;
    old = std::move(it->second.running);
    r.accounts.erase(it);
  }
  stop_all(old);
}

void stop_all_watchers() {
  std::vector<Running> old;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.closed = true;
    for (auto& [id, watchers] : r.accounts) {
      for (auto& running : watchers.running) old.push_back(std::move(running));
    }
    r.accounts.clear();
  }
  stop_all(old);
}

// Watchers that rewatch_account has taken out for a restart are missing from the answer until they
// are started again.
std::vector<std::string> watched_mailboxes(const std::string& account_id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  auto it = r.accounts.find(account_id);
  if (it == r.accounts.end()) return names;
  for (const auto& running : it->second.running) {
    for (auto& name : running.watcher->watched()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace zelvo::mail
