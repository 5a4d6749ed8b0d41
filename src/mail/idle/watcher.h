// The IDLE watcher: one IMAP connection of its own (outside the account's pool) that watches one
// mailbox and tells the page what changed through the IMAP event channel.
//
// A connection attempt logs in, SELECTs the mailbox (the count of messages becomes the base),
// reports {"healthy":true,"reason":"idle connected"} and then repeats one cycle: IDLE, a wait of
// up to 540 s that ends early on any untagged response but OK, DONE, EXAMINE, and one mail event
// comparing the new count with the base ("new_mail" with the growth, else "mailbox_changed" with
// 0). Any failure drops the connection; the first failure after a healthy spell is reported with
// healthy false and its text, and the next attempt waits 5, 10, 20, 30, 30, ... seconds. Once a
// later attempt has IDLE running again, "reconnected" is reported and the delay starts over at 5 s.
//
// The watcher writes no log. It runs until stop(), which cuts its connection and its back-off
// wait at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/imap/conn_params.h"
#include "platform/imap/session.h"
#include "platform/net/interrupter.h"
#include "platform/runtime/broadcast.h"
#include "records/result.h"

namespace zelvo::mail {

struct IdleWatchOptions {
  std::chrono::milliseconds idle_wait{std::chrono::seconds(540)};
  // IDLE start, DONE and EXAMINE each; also the log-in and the SELECT of an attempt.
  std::chrono::milliseconds step_limit{std::chrono::seconds(30)};
  std::chrono::milliseconds first_backoff{std::chrono::seconds(5)};
  std::chrono::milliseconds max_backoff{std::chrono::seconds(30)};
};

// The wait after `delay`: twice as long, capped.
std::chrono::milliseconds next_backoff(std::chrono::milliseconds delay,
                                       std::chrono::milliseconds cap);

class IdleWatcher {
 public:
  // Fails only when the stop signal cannot be made (no file descriptor left).
  static Result<std::shared_ptr<IdleWatcher>> create(ImapConnParams params, std::string account_id,
                                                     std::string mailbox,
                                                     platform::runtime::BroadcastSender events,
                                                     IdleWatchOptions options = {});
  IdleWatcher(const IdleWatcher&) = delete;
  IdleWatcher& operator=(const IdleWatcher&) = delete;

  // Watches until stop(); blocks the calling thread meanwhile. Called once.
  void run();
  // Ends run() soon; safe from any thread, idempotent.
  void stop();
  bool stopped() const { return interrupter_->interrupted(); }

  const std::string& account_id() const { return account_id_; }
  const std::string& mailbox() const { return mailbox_; }

 private:
  enum class Health { none, healthy, failed };

  IdleWatcher(ImapConnParams params, std::string account_id, std::string mailbox,
              platform::runtime::BroadcastSender events, IdleWatchOptions options,
              std::shared_ptr<platform::net::Interrupter> interrupter);

  // One connection attempt; it ends only by failing. The failure text, or none when stopped.
  std::optional<std::string> attempt();
  // The IDLE cycles on an open session with the mailbox selected.
  std::optional<std::string> watch(platform::imap::Session& session, uint32_t count);
  // The failure text of a step, or none when the failure came from stop().
  std::optional<std::string> step_failure(const platform::imap::Error& error, const char* timed_out,
                                          const char* failed) const;
  void send(std::string message) const;
  void send_connection_state(bool healthy, std::string_view reason) const;
  platform::net::TimePoint step_deadline() const;
  // Sleeps for the back-off delay unless stopped first.
  void wait_backoff();

  const ImapConnParams params_;
  const std::string account_id_;
  const std::string mailbox_;
  const platform::runtime::BroadcastSender events_;
  const IdleWatchOptions options_;
  const std::shared_ptr<platform::net::Interrupter> interrupter_;
  // Owned by the thread in run().
  Health health_ = Health::none;
  std::chrono::milliseconds delay_;
};

}  // namespace zelvo::mail
