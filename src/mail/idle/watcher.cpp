/*
 * Keeps an IMAP connection watching an account and broadcasts message counts and connection
 * changes as text events. run repeats attempt with growing pauses; attempt logs in and hands the
 * session to watch, which cycles IDLE and EXAMINE on one mailbox, or to poll_folders, which asks
 * for the STATUS of the folders other than INBOX at intervals. They share one convention: a
 * returned text is a failure to retry, and nothing returned means the watcher was stopped. health_
 * and delay_ carry over between attempts, so an outage is reported once.
 */
#include "mail/idle/watcher.h"

#include <algorithm>
#include <thread>

#include "base/ascii.h"
#include "mail/idle/watcher_events.h"
#include "mail/imap/pool_connect.h"
#include "platform/imap/quoting.h"
#include "platform/net/fd_wait.h"

namespace zelvo::mail {

namespace imap = platform::imap;
namespace net = platform::net;

std::chrono::milliseconds next_backoff(std::chrono::milliseconds delay,
                                       std::chrono::milliseconds cap) {
  return std::min(delay * 2, cap);
}

Result<std::shared_ptr<IdleWatcher>> IdleWatcher::create(ImapConnParams params,
                                                         std::string account_id,
                                                         std::string mailbox,
                                                         platform::runtime::BroadcastSender events,
                                                         IdleWatchOptions options) {
  auto interrupter = net::Interrupter::create();
  if (!interrupter.ok()) return err("IDLE watcher: " + interrupter.error().message);
  return std::shared_ptr<IdleWatcher>(new IdleWatcher(std::move(params), std::move(account_id),
                                                      std::move(mailbox), false, std::move(events),
                                                      options, std::move(*interrupter)));
}

Result<std::shared_ptr<IdleWatcher>> IdleWatcher::create_folder_watcher(
    ImapConnParams params, std::string account_id, platform::runtime::BroadcastSender events,
    IdleWatchOptions options) {
  auto interrupter = net::Interrupter::create();
  if (!interrupter.ok()) return err("IDLE watcher: " + interrupter.error().message);
  // The empty mailbox name also goes into this watcher's connection events, as
  // send_connection_state passes mailbox_ on.
  return std::shared_ptr<IdleWatcher>(new IdleWatcher(std::move(params), std::move(account_id), "",
                                                      true, std::move(events), options,
                                                      std::move(*interrupter)));
}

IdleWatcher::IdleWatcher(ImapConnParams params, std::string account_id, std::string mailbox,
                         bool folders, platform::runtime::BroadcastSender events,
                         IdleWatchOptions options, std::shared_ptr<net::Interrupter> interrupter)
    : params_(std::move(params)),
      account_id_(std::move(account_id)),
      mailbox_(std::move(mailbox)),
      folders_(folders),
      events_(std::move(events)),
      options_(options),
      interrupter_(std::move(interrupter)),
      delay_(options.first_backoff) {}

void IdleWatcher::run() {
  while (!stopped()) {
    std::optional<std::string> failure = attempt();
    if (!failure || stopped()) return;
    // Reported just on the change to failed; later failures of the same outage retry in silence
    // until watch or report_connected sets health_ back.
    if (health_ != Health::failed) {
      send_connection_state(false, *failure);
      health_ = Health::failed;
    }
    if (!pause(delay_)) return;
    // The doubling comes after the pause, so the first retry waits first_backoff. With 5 s and a
    // cap of 60 s the waits are 5, 10, 20, 40, 60 and then 60 again.
    delay_ = next_backoff(delay_, options_.max_backoff);
  }
}

void IdleWatcher::stop() {
  // The same interrupter is given to the connection, and its descriptor is what pause waits on, so
  // one call reaches a login in progress as well as a backoff.
  interrupter_->interrupt();
}

std::optional<std::string> IdleWatcher::attempt() {
  auto session = imap_connect_login(params_, step_deadline(), interrupter_);
  if (!session.ok()) {
    if (session.error().kind == ConnectLoginError::Kind::Interrupted || stopped()) {
      return std::nullopt;
    }
    return session.error().text;
  }
  imap::Session& s = **session;
  if (folders_) return poll_folders(s);
  s.set_deadline(step_deadline());
  auto selected = s.select(mailbox_);
  if (!selected.ok()) {
    if (selected.error().kind == imap::ErrorKind::Interrupted || stopped()) return std::nullopt;
    return "IDLE SELECT " + mailbox_ + ": " + selected.error().text();
  }
  // Sent before IDLE has started, so it does not end an outage yet: watch resets health_ and
  // delay_ once IDLE runs, and a server that accepts SELECT but not IDLE keeps meeting longer
  // pauses.
  send_connection_state(true, "idle connected");
  return watch(s, selected->exists);
}

std::optional<std::string> IdleWatcher::watch(imap::Session& s, uint32_t count) {
  for (;;) {
    s.set_deadline(step_deadline());
    auto started = s.idle_start();
    if (!started.ok()) return step_failure(started.error(), "IDLE init timed out", "IDLE init: ");
    if (health_ == Health::failed) {
      // IDLE runs again after a reported failure: the connection has recovered.
      send_connection_state(true, "reconnected");
      health_ = Health::healthy;
      delay_ = options_.first_backoff;
    }

    const net::TimePoint until = net::Clock::now() + options_.idle_wait;
    // The session deadline lies one step_limit past the planned end, so the wait can reach its own
    // end first and a quiet mailbox is not taken for a timeout.
    s.set_deadline(until + options_.step_limit);
    auto woke = s.idle_wait(until);
    if (!woke.ok()) {
      if (woke.error().kind == imap::ErrorKind::Interrupted || stopped()) return std::nullopt;
      return "IDLE wait: " + woke.error().text();
    }

    s.set_deadline(step_deadline());
    auto done = s.idle_done();
    if (!done.ok()) return step_failure(done.error(), "IDLE done timed out", "IDLE done: ");

    s.set_deadline(step_deadline());
    auto examined = s.examine(mailbox_);
    if (!examined.ok()) {
      return step_failure(examined.error(), "IDLE EXAMINE timed out", "IDLE EXAMINE: ");
    }
    if (stopped()) return std::nullopt;
    // How the wait ended is not looked at: the count is asked for after each round, and an event
    // follows even when it has not changed, as with 12 before and 12 now.
    send(mail_event_text(account_id_, mailbox_, count, examined->exists));
    count = examined->exists;
  }
}

// statuses_ is a member and outlives a lost connection, so the first pass after a reconnect
// reports what changed in the meantime. A folder without an earlier entry just sets its baseline
// and sends no event.
std::optional<std::string> IdleWatcher::poll_folders(imap::Session& s) {
  for (bool first = true;; first = false) {
    s.set_deadline(step_deadline());
    auto entries = s.list("", "*");
    if (!entries.ok()) {
      return step_failure(entries.error(), "STATUS LIST timed out", "STATUS LIST: ");
    }
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
      bool noselect = false;
      for (const auto& attribute : entry.attributes) {
        noselect = noselect || base::ascii_iequals(attribute, "\\Noselect") ||
                   base::ascii_iequals(attribute, "\\NonExistent");
      }
      // INBOX has an IDLE watcher of its own.
      if (!noselect && !base::ascii_iequals(entry.name, "INBOX")) names.push_back(entry.name);
    }
    std::map<std::string, FolderStatus> now;
    for (const auto& name : names) {
      s.set_deadline(step_deadline());
      auto status = folder_status(s, name);
      if (!status.ok()) return step_failure(status.error(), "STATUS timed out", "STATUS: ");
      if (!*status) continue;  // deleted between the listing and its STATUS
      auto before = statuses_.find(name);
      if (before != statuses_.end() && before->second != **status) {
        send(mail_event_text(account_id_, name, before->second.messages, (*status)->messages));
      }
      now.emplace(name, **status);
    }
    // Folders deleted or renamed since are forgotten; a new name starts from its first answer.
    statuses_ = std::move(now);
    {
      // watched() reads this list under the same mutex, so it can be called from another thread
      // while the loop runs; the lock is held for the replacement alone.
      std::lock_guard lock(watched_mutex_);
      watched_ = std::move(names);
    }
    if (stopped()) return std::nullopt;
    if (first) report_connected();
    if (!pause(options_.status_interval)) return std::nullopt;
  }
}

imap::ImapResult<std::optional<IdleWatcher::FolderStatus>> IdleWatcher::folder_status(
    imap::Session& s, const std::string& mailbox) {
  // A line break would end the command in the middle of the name, so such a name is turned away
  // before anything is sent.
  auto safe = imap::refuse_line_breaks(mailbox, "mailbox name");
  if (!safe.ok()) return std::move(safe).take_error();
  auto done = s.run("STATUS " + imap::quoted(mailbox) + " (MESSAGES UIDNEXT UIDVALIDITY UNSEEN)");
  if (!done.ok()) {
    // NO concerns this one folder and the connection still works, so the empty answer lets
    // poll_folders skip the folder instead of reconnecting.
    if (done.error().kind == imap::ErrorKind::No) return std::optional<FolderStatus>();
    return std::move(done).take_error();
  }
  FolderStatus status;
  for (const auto& r : done->untagged) {
    if (!r.is("STATUS") || r.data.size() < 2 || !r.data[1].is_list()) continue;
    const auto& items = r.data[1].items;
    // The list alternates name and value: (MESSAGES 4 UNSEEN 1) is read at i = 0 and i = 2.
    // Testing i + 1 against the size leaves out a last name that has no value.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      if (!items[i + 1].is_number()) continue;
      const auto value = static_cast<uint32_t>(items[i + 1].number);
      const std::string& item = items[i].text;
      if (base::ascii_iequals(item, "MESSAGES")) status.messages = value;
      if (base::ascii_iequals(item, "UIDNEXT")) status.uid_next = value;
      if (base::ascii_iequals(item, "UIDVALIDITY")) status.uid_validity = value;
      if (base::ascii_iequals(item, "UNSEEN")) status.unseen = value;
    }
  }
  return std::optional<FolderStatus>(status);
}

void IdleWatcher::report_connected() {
  send_connection_state(true, "idle connected");
  if (health_ == Health::failed) {
    send_connection_state(true, "reconnected");
    health_ = Health::healthy;
    delay_ = options_.first_backoff;
  }
}

std::vector<std::string> IdleWatcher::watched() const {
  if (!folders_) return {mailbox_};
  std::lock_guard lock(watched_mutex_);
  return watched_;
}

std::optional<std::string> IdleWatcher::step_failure(const imap::Error& error,
                                                     const char* timed_out,
                                                     const char* failed) const {
  // The stop is checked before the kind of error, so a step that happens to time out during a stop
  // ends the watcher instead of counting as a failure.
  if (error.kind == imap::ErrorKind::Interrupted || stopped()) return std::nullopt;
  if (error.kind == imap::ErrorKind::Timeout) return std::string(timed_out);
  return failed + error.text();
}

void IdleWatcher::send(std::string message) const {
  // Nobody listening is not a failure of the watcher: the message is dropped.
  (void)events_.send(std::move(message));
}

void IdleWatcher::send_connection_state(bool healthy, std::string_view reason) const {
  send(connection_state_text(account_id_, mailbox_, healthy, reason));
}

net::TimePoint IdleWatcher::step_deadline() const {
  return net::Clock::now() + options_.step_limit;
}

bool IdleWatcher::pause(std::chrono::milliseconds delay) {
  // Waits on the interrupter's descriptor instead of sleeping, so stop can end the pause early. If
  // the wait itself fails, the plain sleep keeps run from retrying without a break.
  auto waited =
      net::wait_fd(interrupter_->fd(), net::WaitFor::Read, net::Clock::now() + delay, nullptr);
  if (!waited.ok()) std::this_thread::sleep_for(delay);
  return !stopped();
}

}  // namespace zelvo::mail
