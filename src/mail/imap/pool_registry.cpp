/*
 * Keeps one session pool per key in a map behind a single mutex. Callers share ownership of a
 * pool, so one taken out of the map lives on until its last holder lets go. Replacing and removing
 * both detach the old pool under the lock and close it after unlocking.
 */
#include "mail/imap/pool_registry.h"

#include <fmt/format.h>

#include <mutex>
#include <unordered_map>

namespace zelvo::mail {

namespace {

struct Registry {
  std::mutex mutex;  // held for look-ups and insertions only, never across network work
  std::unordered_map<std::string, std::shared_ptr<ImapPool>> pools;
};

// Never destroyed: keep-alive threads may still reach pools while the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

std::shared_ptr<ImapPool> pool_for_key(const std::string& key, const ImapConnParams& params) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& pool = r.pools[key];
  // Creating under the lock keeps two callers with a new key from starting two pools.
  if (!pool) {
    pool = ImapPool::create(params);
  }
  return pool;
}

std::shared_ptr<ImapPool> replace_pool(const std::string& key, const ImapConnParams& params) {
  Registry& r = registry();
  std::shared_ptr<ImapPool> old;
  std::shared_ptr<ImapPool> fresh = ImapPool::create(params);
  {
    std::lock_guard lock(r.mutex);
    auto& pool = r.pools[key];
    old = std::move(pool);
    pool = fresh;
  }
  // Closed after the swap, so that look-ups already find the new pool.
  if (old) {
    old->close();
  }
  return fresh;
}

void close_pool(const std::string& key) {
  Registry& r = registry();
  std::shared_ptr<ImapPool> old;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.pools.find(key);
    if (it == r.pools.end()) {
      return;
    }
    // Moved out first, because erasing destroys the map's entry.
    old = std::move(it->second);
    r.pools.erase(it);
  }
  old->close();
}

std::string direct_pool_key(std::string_view host, uint16_t port, std::string_view username) {
  return fmt::format("zqk-direct:{}:{}:{}", host, port, username);
}

}  // namespace zelvo::mail
