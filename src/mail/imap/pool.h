// Pooled IMAP sessions of one key (an account id, or "zqk-direct:{host}:{port}:{user}" for the
// one-shot append).
//
// A semaphore limits how many sessions are checked out at once (3 unless the parameters say
// otherwise); returned sessions wait in an idle list (at most 3, most recent reused first); a
// session idle for 90 s or more must answer NOOP within 5 s before reuse; a keep-alive thread sends
// NOOP to the idle sessions every 30 s. A session that broke or timed out is closed, never
// returned. close() ends the pool: idle sessions are closed, waits of the sessions in use are
// interrupted, and every checkout from then on fails.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/expected.h"
#include "mail/imap/conn_params.h"
#include "platform/imap/session.h"
#include "platform/net/interrupter.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/semaphore.h"

namespace zelvo::mail {

class ImapPool;

// A checkout whose caller's time ran out: waiting for a permit, checking idle sessions or
// connecting.
inline constexpr const char* kCheckoutTimedOut = "IMAP op timed out waiting for a session";

struct PoolOptions {
  std::chrono::seconds reuse_check_after{90};  // idle this long: NOOP before reuse
  std::chrono::seconds noop_limit{5};
  std::chrono::seconds connect_limit{30};  // TCP, TLS and LOGIN together
  std::chrono::milliseconds keepalive_every{30000};
  size_t max_idle = 3;
  // Measures how long sessions sat idle; tests move it instead of waiting.
  const platform::runtime::Clock* clock = &platform::runtime::system_steady_clock();
};

// One checked-out session and its permit. Dropping the guard returns the session to the idle
// list (or closes it) and then frees the permit.
class PoolGuard {
 public:
  PoolGuard(PoolGuard&& other) noexcept = default;
  PoolGuard& operator=(PoolGuard&& other) noexcept;
  ~PoolGuard() { release(); }

  platform::imap::Session& session() { return *session_; }
  // The session is not to be reused: the drop closes it.
  void discard() { reusable_ = false; }
  // Drops the guard now.
  void release();

 private:
  friend class ImapPool;
  PoolGuard(std::weak_ptr<ImapPool> pool, platform::runtime::Semaphore::Permit permit,
            std::unique_ptr<platform::imap::Session> session)
      : pool_(std::move(pool)), permit_(std::move(permit)), session_(std::move(session)) {}

  std::weak_ptr<ImapPool> pool_;
  std::optional<platform::runtime::Semaphore::Permit> permit_;
  std::unique_ptr<platform::imap::Session> session_;
  bool reusable_ = true;
};

class ImapPool : public std::enable_shared_from_this<ImapPool> {
 public:
  // A new pool; its keep-alive thread starts at once and ends with the pool.
  static std::shared_ptr<ImapPool> create(ImapConnParams params, PoolOptions options = {});
  ~ImapPool();
  ImapPool(const ImapPool&) = delete;
  ImapPool& operator=(const ImapPool&) = delete;

  const ImapConnParams& params() const { return params_; }

  // Waits for a permit, then reuses the most recently returned idle session (checked with NOOP
  // when idle long) or opens a new one, all by `until`. Errors: "IMAP pool semaphore closed" (the
  // pool was closed), kCheckoutTimedOut (`until` passed first), "IMAP pool connect timed out"
  // (the connect limit passed first), and the connect, TLS and login texts.
  Result<PoolGuard> checkout(platform::net::TimePoint until = platform::net::TimePoint::max());

  // Ends the pool (see above). Idempotent.
  void close();
  bool closed() const { return closed_.load(); }

  // One keep-alive cycle: NOOP to each session idle when it begins, most recent first, each with
  // a permit taken without waiting; those that fail are closed.
  void keepalive_cycle();

  size_t idle_count() const;
  // Sessions this pool has opened so far.
  uint64_t sessions_opened() const { return sessions_opened_.load(); }

 private:
  struct IdleEntry {
    std::unique_ptr<platform::imap::Session> session;
    platform::runtime::Clock::time_point returned;
    uint64_t id;
  };

  struct KeepaliveStop;

  ImapPool(ImapConnParams params, PoolOptions options);
  friend class PoolGuard;
  // Runs keep-alive cycles on a fixed schedule, the first at once, until the pool is closed or
  // gone.
  static void keepalive_loop(std::weak_ptr<ImapPool> weak, std::shared_ptr<KeepaliveStop> stop,
                             std::chrono::milliseconds every);
  // Where a dropped guard's session goes.
  void give_back(std::unique_ptr<platform::imap::Session> session, bool reusable);
  std::optional<IdleEntry> take_last_idle();
  // NOOP within the NOOP limit; the session's deadline is lifted again afterwards.
  bool answers_noop(platform::imap::Session& session, platform::net::TimePoint until);

  const ImapConnParams params_;
  const PoolOptions options_;
  platform::runtime::Semaphore semaphore_;
  std::shared_ptr<platform::net::Interrupter> interrupter_;
  mutable std::mutex idle_mutex_;
  std::vector<IdleEntry> idle_;  // oldest first
  uint64_t next_id_ = 0;         // under idle_mutex_
  std::atomic<bool> closed_{false};
  std::atomic<uint64_t> sessions_opened_{0};
  std::shared_ptr<KeepaliveStop> keepalive_stop_;
};

}  // namespace zelvo::mail
