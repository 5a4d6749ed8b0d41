/*
 * Lends logged-in IMAP sessions to callers, with a semaphore limiting how many are in use or being
 * opened at once. checkout takes a permit, then an idle session or a new connection, and hands
 * both over in a PoolGuard; releasing the guard brings the session back through give_back.
 * Borrowers, close and the keep-alive thread share idle_, which is touched only under idle_mutex_,
 * while connecting and NOOP checks run without that lock. The thread reaches the pool through a
 * weak pointer, so the pool must live in a shared_ptr, as create arranges.
 */
#include "mail/imap/pool.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "mail/imap/pool_connect.h"

namespace zelvo::mail {

namespace net = platform::net;
namespace imap = platform::imap;
namespace runtime = platform::runtime;

// Tells the keep-alive thread to end; shared with it, so that the pool may go first.
struct ImapPool::KeepaliveStop {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;

  void signal() {
    {
      // Set under the mutex, so the change cannot fall between the thread's test of stop and its
      // wait, where the wake-up would be lost.
      std::lock_guard lock(mutex);
      stop = true;
    }
    cv.notify_all();
  }
};

namespace {

constexpr uint32_t kDefaultMaxSessions = 3;

}  // namespace

// The thread's own copies. NOLINTNEXTLINE(performance-unnecessary-value-param)
void ImapPool::keepalive_loop(std::weak_ptr<ImapPool> weak, std::shared_ptr<KeepaliveStop> stop,
                              std::chrono::milliseconds every) {
  // Already due, so the first cycle runs at once rather than after one interval.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(stop->mutex);
      if (stop->cv.wait_until(lock, next, [&] { return stop->stop; })) {
        return;
      }
    }
    // The strong reference lasts for one cycle only; during the wait the thread does not keep the
    // pool alive.
    if (auto pool = weak.lock()) {
      pool->keepalive_cycle();
    } else {
      return;
    }
    auto now = std::chrono::steady_clock::now();
    // Skips the ticks a long cycle missed instead of running them in a burst: with 60 s steps and
    // a cycle ending at 130 s, next goes from 0 to 180. `every` must be above zero for this to
    // end.
    while (next <= now) {
      next += every;
    }
  }
}

PoolGuard& PoolGuard::operator=(PoolGuard&& other) noexcept {
  if (this != &other) {
    // Gives back what this guard still holds before its members are overwritten.
    release();
    pool_ = std::move(other.pool_);
    permit_ = std::move(other.permit_);
    session_ = std::move(other.session_);
    reusable_ = other.reusable_;
  }
  return *this;
}

void PoolGuard::release() {
  // The session goes back before the permit, so a caller woken by the permit can find it idle
  // instead of connecting anew.
  if (session_) {
    auto session = std::move(session_);
    if (auto pool = pool_.lock()) {
      pool->give_back(std::move(session), reusable_);
    }
  }
  if (permit_) {
    permit_->release();
    permit_.reset();
  }
}

std::shared_ptr<ImapPool> ImapPool::create(ImapConnParams params, PoolOptions options) {
  std::shared_ptr<ImapPool> pool(new ImapPool(std::move(params), options));
  pool->keepalive_stop_ = std::make_shared<KeepaliveStop>();
  // Detached: the thread holds only a weak link and ends by itself once the pool is closed or
  // gone, so the pool never waits for it (its last owner may be that very thread).
  std::thread(keepalive_loop, std::weak_ptr<ImapPool>(pool), pool->keepalive_stop_,
              options.keepalive_every)
      .detach();
  return pool;
}

ImapPool::ImapPool(ImapConnParams params, PoolOptions options)
    : params_(std::move(params)),
      options_(options),
      semaphore_(params_.max_sessions.value_or(kDefaultMaxSessions)) {
  auto interrupter = net::Interrupter::create();
  if (interrupter.ok()) {
    interrupter_ = std::move(*interrupter);
  }
}

ImapPool::~ImapPool() {
  if (keepalive_stop_) {
    keepalive_stop_->signal();
  }
}

void ImapPool::close() {
  // Set before the idle list is emptied, so that give_back from then on closes sessions instead of
  // keeping them. A second call does nothing.
  if (closed_.exchange(true)) {
    return;
  }
  if (interrupter_) {
    interrupter_->interrupt();
  }
  std::vector<IdleEntry> idle;
  {
    std::lock_guard lock(idle_mutex_);
    idle.swap(idle_);
  }
  for (auto& entry : idle) {
    entry.session->close();
  }
  if (keepalive_stop_) {
    keepalive_stop_->signal();
  }
}

size_t ImapPool::idle_count() const {
  std::lock_guard lock(idle_mutex_);
  return idle_.size();
}

std::optional<ImapPool::IdleEntry> ImapPool::take_last_idle() {
  std::lock_guard lock(idle_mutex_);
  if (idle_.empty()) {
    return std::nullopt;
  }
  // The most recently added entry goes first, being the likeliest to pass without a NOOP.
  IdleEntry entry = std::move(idle_.back());
  idle_.pop_back();
  return entry;
}

bool ImapPool::answers_noop(imap::Session& session, net::TimePoint until) {
  session.set_deadline(std::min(net::Clock::now() + options_.noop_limit, until));
  bool ok = session.noop().ok();
  // The limit was for this check only and must not cut off the session's later commands.
  session.set_deadline(net::TimePoint::max());
  return ok;
}

Result<PoolGuard> ImapPool::checkout(net::TimePoint until) {
  if (closed()) {
    return err("IMAP pool semaphore closed");
  }
  std::optional<runtime::Semaphore::Permit> permit =
      semaphore_.acquire_until(runtime::Deadline::at(until));
  // The pool may have closed during the wait; that is reported ahead of a timeout.
  if (closed()) {
    return err("IMAP pool semaphore closed");
  }
  if (!permit) {
    return err(kCheckoutTimedOut);
  }
  while (auto entry = take_last_idle()) {
    auto idle_for = options_.clock->now() - entry->returned;
    // Idle time is cut to whole seconds: with a threshold of 30 s, a session idle for 29.9 s
    // counts as 29 and is lent without a NOOP.
    if (std::chrono::duration_cast<std::chrono::seconds>(idle_for) < options_.reuse_check_after ||
        answers_noop(*entry->session, until)) {
      return PoolGuard(weak_from_this(), std::move(*permit), std::move(entry->session));
    }
    entry->session->close();
    if (net::Clock::now() >= until) {
      return err(kCheckoutTimedOut);
    }
  }
  const net::TimePoint connect_until = net::Clock::now() + options_.connect_limit;
  auto session = imap_connect_login(params_, std::min(connect_until, until), interrupter_);
  if (!session.ok()) {
    switch (session.error().kind) {
      case ConnectLoginError::Kind::TimedOut:
        // Whichever limit came first names the error: the caller's own deadline or the pool's
        // connect limit.
        return err(until < connect_until ? kCheckoutTimedOut : "IMAP pool connect timed out");
      case ConnectLoginError::Kind::Interrupted:
        return err("IMAP pool semaphore closed");
      case ConnectLoginError::Kind::Failed:
        break;
    }
    return err(session.error().text);
  }
  sessions_opened_.fetch_add(1);
  return PoolGuard(weak_from_this(), std::move(*permit), std::move(*session));
}

void ImapPool::give_back(std::unique_ptr<imap::Session> session, bool reusable) {
  if (!reusable || !session->usable() || closed()) {
    session->close();
    return;
  }
  // Clears any deadline the borrower left behind.
  session->set_deadline(net::TimePoint::max());
  std::lock_guard lock(idle_mutex_);
  if (idle_.size() >= options_.max_idle) {
    session->close();
    return;
  }
  idle_.push_back(IdleEntry{std::move(session), options_.clock->now(), next_id_++});
}

void ImapPool::keepalive_cycle() {
  // A snapshot of ids bounds the cycle: sessions returned while it runs get new ids and wait for
  // the next one.
  std::vector<uint64_t> untested;
  {
    std::lock_guard lock(idle_mutex_);
    for (const auto& entry : idle_) {
      untested.push_back(entry.id);
    }
  }
  while (!untested.empty() && !closed()) {
    auto permit = semaphore_.try_acquire();
    // No permit is free, so borrowers have them all; the cycle ends rather than compete with them.
    if (!permit) {
      return;
    }
    std::optional<IdleEntry> entry;
    {
      std::lock_guard lock(idle_mutex_);
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        auto found = std::find(untested.begin(), untested.end(), it->id);
        if (found != untested.end()) {
          untested.erase(found);
          entry = std::move(*it);
          // A reverse iterator's base is one element further on, hence the step before converting.
          idle_.erase(std::next(it).base());
          break;
        }
      }
    }
    // The ids still listed belong to sessions lent out or closed since the snapshot.
    if (!entry) {
      return;
    }
    if (!answers_noop(*entry->session, net::TimePoint::max()) || closed()) {
      entry->session->close();
      continue;
    }
    std::lock_guard lock(idle_mutex_);
    // The NOOP just answered counts as use, so a checkout soon after can skip its own. The entry
    // keeps its id, already struck from untested, and is not tested twice.
    entry->returned = options_.clock->now();
    idle_.push_back(std::move(*entry));
  }
}

}  // namespace zelvo::mail
