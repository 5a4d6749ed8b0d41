#include "mail/idle/watcher.h"

#include <algorithm>
#include <thread>

#include "mail/idle/watcher_events.h"
#include "mail/imap/pool_connect.h"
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
                                                      std::move(mailbox), std::move(events),
                                                      options, std::move(*interrupter)));
}

IdleWatcher::IdleWatcher(ImapConnParams params, std::string account_id, std::string mailbox,
                         platform::runtime::BroadcastSender events, IdleWatchOptions options,
                         std::shared_ptr<net::Interrupter> interrupter)
    : params_(std::move(params)),
      account_id_(std::move(account_id)),
      mailbox_(std::move(mailbox)),
      events_(std::move(events)),
      options_(options),
      interrupter_(std::move(interrupter)),
      delay_(options.first_backoff) {}

void IdleWatcher::run() {
  while (!stopped()) {
    std::optional<std::string> failure = attempt();
    if (!failure || stopped()) return;
    if (health_ != Health::failed) {
      send_connection_state(false, *failure);
      health_ = Health::failed;
    }
    wait_backoff();
    delay_ = next_backoff(delay_, options_.max_backoff);
  }
}

void IdleWatcher::stop() {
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
  s.set_deadline(step_deadline());
  auto selected = s.select(mailbox_);
  if (!selected.ok()) {
    if (selected.error().kind == imap::ErrorKind::Interrupted || stopped()) return std::nullopt;
    return "IDLE SELECT " + mailbox_ + ": " + selected.error().text();
  }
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
    send(mail_event_text(account_id_, mailbox_, count, examined->exists));
    count = examined->exists;
  }
}

std::optional<std::string> IdleWatcher::step_failure(const imap::Error& error,
                                                     const char* timed_out,
                                                     const char* failed) const {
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

void IdleWatcher::wait_backoff() {
  auto waited =
      net::wait_fd(interrupter_->fd(), net::WaitFor::Read, net::Clock::now() + delay_, nullptr);
  if (!waited.ok()) std::this_thread::sleep_for(delay_);
}

}  // namespace zelvo::mail
