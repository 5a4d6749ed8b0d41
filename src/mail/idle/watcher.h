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
// A folder watcher (create_folder_watcher) watches every other selectable mailbox of the account on
// one connection: each round it lists the mailboxes, so that it follows folders made, renamed and
// deleted behind it, and asks STATUS (MESSAGES UIDNEXT UIDVALIDITY UNSEEN) of each; a mailbox whose
// answer differs from the last round's gets the same mail event an IDLE cycle gives ("new_mail"
// when it grew, else "mailbox_changed"), one it sees for the first time only sets its base. Its
// connection states name no mailbox (""), as it watches many. So an account holds at most two
// watching connections, however many folders it has.
//
// The watcher writes no log. It runs until stop(), which cuts its connection and its back-off
// wait at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "mail/imap/conn_params.h"
#include "platform/imap/session.h"
#include "platform/net/interrupter.h"
#include "platform/runtime/broadcast.h"

namespace zelvo::mail {

struct IdleWatchOptions {
  std::chrono::milliseconds idle_wait{std::chrono::seconds(540)};
  // IDLE start, DONE and EXAMINE each; also the log-in and the SELECT of an attempt.
  std::chrono::milliseconds step_limit{std::chrono::seconds(30)};
  std::chrono::milliseconds first_backoff{std::chrono::seconds(5)};
  std::chrono::milliseconds max_backoff{std::chrono::seconds(30)};
  // The folder watcher's pause between two rounds.
  std::chrono::milliseconds status_interval{std::chrono::seconds(60)};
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
  // The folder watcher of the account: every selectable mailbox but INBOX.
  static Result<std::shared_ptr<IdleWatcher>> create_folder_watcher(
      ImapConnParams params, std::string account_id, platform::runtime::BroadcastSender events,
      IdleWatchOptions options = {});
  IdleWatcher(const IdleWatcher&) = delete;
  IdleWatcher& operator=(const IdleWatcher&) = delete;

  // Watches until stop(); blocks the calling thread meanwhile. Called once.
  void run();
  // Ends run() soon; safe from any thread, idempotent.
  void stop();
  bool stopped() const { return interrupter_->interrupted(); }

  const std::string& account_id() const { return account_id_; }
  // The watched mailbox; "" for a folder watcher.
  const std::string& mailbox() const { return mailbox_; }
  // The mailboxes a folder watcher saw in its last listing (none before the first); the one
  // mailbox of an IDLE watcher.
  std::vector<std::string> watched() const;

 private:
  enum class Health { none, healthy, failed };
  // What STATUS told of one mailbox.
  struct FolderStatus {
    uint32_t messages = 0;
    uint32_t uid_next = 0;
    uint32_t uid_validity = 0;
    uint32_t unseen = 0;
    friend bool operator==(const FolderStatus&, const FolderStatus&) = default;
  };

  IdleWatcher(ImapConnParams params, std::string account_id, std::string mailbox, bool folders,
              platform::runtime::BroadcastSender events, IdleWatchOptions options,
              std::shared_ptr<platform::net::Interrupter> interrupter);

  // One connection attempt; it ends only by failing. The failure text, or none when stopped.
  std::optional<std::string> attempt();
  // The IDLE cycles on an open session with the mailbox selected.
  std::optional<std::string> watch(platform::imap::Session& session, uint32_t count);
  // The rounds of a folder watcher on an open session.
  std::optional<std::string> poll_folders(platform::imap::Session& session);
  // One STATUS; none when the mailbox is gone (NO).
  platform::imap::ImapResult<std::optional<FolderStatus>> folder_status(
      platform::imap::Session& session, const std::string& mailbox);
  // After the first good round of an attempt: "idle connected", and "reconnected" when a failure
  // was reported before.
  void report_connected();
  // The failure text of a step, or none when the failure came from stop().
  std::optional<std::string> step_failure(const platform::imap::Error& error, const char* timed_out,
                                          const char* failed) const;
  void send(std::string message) const;
  void send_connection_state(bool healthy, std::string_view reason) const;
  platform::net::TimePoint step_deadline() const;
  // Sleeps for `delay` unless stopped first; false when stopped.
  bool pause(std::chrono::milliseconds delay);

  const ImapConnParams params_;
  const std::string account_id_;
  const std::string mailbox_;
  const bool folders_;
  const platform::runtime::BroadcastSender events_;
  const IdleWatchOptions options_;
  const std::shared_ptr<platform::net::Interrupter> interrupter_;
  // Owned by the thread in run().
  Health health_ = Health::none;
  std::chrono::milliseconds delay_;
  // A folder watcher's last answers by mailbox; kept across connections, so that what changed
  // while it was reconnecting is still told.
  std::map<std::string, FolderStatus> statuses_;
  mutable std::mutex watched_mutex_;
  std::vector<std::string> watched_;
};

}  // namespace zelvo::mail
