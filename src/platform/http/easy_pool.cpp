/*
 * Hands out and takes back libcurl handles under one mutex. Both directions first move expired
 * entries out of `idle_`, and whatever is to be closed waits in a local vector declared outside
 * the locked block. Entries are appended at the back, so searching from the back finds the newest
 * and from the front the oldest.
 */
#include "platform/http/easy_pool.h"

#include <algorithm>

namespace zelvo::platform::http {

EasyPool::EasyPool(size_t max_idle_per_origin, Clock::duration idle_timeout)
    : max_idle_per_origin_(max_idle_per_origin), idle_timeout_(idle_timeout) {}

void EasyPool::take_expired(Clock::time_point now, std::vector<Idle>& out) {
  // The partition must be stable, because the searches in take and give_back rely on the order by
  // age.
  auto keep = std::stable_partition(idle_.begin(), idle_.end(), [&](const Idle& idle) {
    return now - idle.since < idle_timeout_;
  });
  std::move(keep, idle_.end(), std::back_inserter(out));
  idle_.erase(keep, idle_.end());
}

EasyHandle EasyPool::take(const std::string& origin) {
  std::vector<Idle> expired;
  EasyHandle found;
  {
    std::lock_guard lock(mutex_);
    take_expired(Clock::now(), expired);
    auto match = std::find_if(idle_.rbegin(), idle_.rend(),
                              [&](const Idle& idle) { return idle.origin == origin; });
    if (match == idle_.rend() && !idle_.empty()) match = idle_.rbegin();
    if (match != idle_.rend()) {
      found = std::move(match->easy);
      // base() of a reverse iterator points one element further on, so the step by next() makes
      // erase hit the match itself.
      idle_.erase(std::next(match).base());
    }
  }
  // Closing connections happens outside the lock.
  expired.clear();
  if (found) return found;
  return EasyHandle(curl_easy_init());
}

void EasyPool::give_back(EasyHandle easy, const std::string& origin) {
  if (!easy || origin.empty()) return;
  std::vector<Idle> dropped;
  {
    std::lock_guard lock(mutex_);
    // Read under the lock, so `since` does not decrease along `idle_`.
    const auto now = Clock::now();
    take_expired(now, dropped);
    const auto same = std::count_if(idle_.begin(), idle_.end(),
                                    [&](const Idle& idle) { return idle.origin == origin; });
    if (static_cast<size_t>(same) >= max_idle_per_origin_) {
      auto oldest = std::find_if(idle_.begin(), idle_.end(),
                                 [&](const Idle& idle) { return idle.origin == origin; });
      dropped.push_back(std::move(*oldest));
      idle_.erase(oldest);
    }
    idle_.push_back(Idle{std::move(easy), origin, now});
  }
}

size_t EasyPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace zelvo::platform::http
