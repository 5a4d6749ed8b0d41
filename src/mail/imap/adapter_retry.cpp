#include "mail/imap/adapter.h"

#include <string>

#include "base/ascii.h"
#include "mail/imap/mailbox_names.h"

namespace zelvo::mail {

namespace imap = platform::imap;
namespace net = platform::net;

namespace {

struct Attempt {
  imap::ImapResult<void> result;
  bool timed_out;
};

// One attempt on the guard's session by `until`; the session's deadline is lifted again
// afterwards for its next holder.
Attempt attempt(PoolGuard& guard, net::TimePoint until,
                const std::function<imap::ImapResult<void>(imap::Session&)>& step) {
  imap::Session& session = guard.session();
  session.set_deadline(until);
  imap::ImapResult<void> r = step(session);
  bool timed_out = !r.ok() && (r.error().kind == imap::ErrorKind::Timeout || session.timed_out());
  session.set_deadline(net::TimePoint::max());
  return Attempt{std::move(r), timed_out};
}

}  // namespace

bool is_session_broken(const imap::Error& error) {
  switch (error.kind) {
    case imap::ErrorKind::Io:
    case imap::ErrorKind::ConnectionLost:
    case imap::ErrorKind::Parse:
    case imap::ErrorKind::Timeout:
    case imap::ErrorKind::Interrupted:
      return true;
    case imap::ErrorKind::Bad: {
      std::string text = base::ascii_lower(error.detail);
      for (const char* phrase :
           {"could not parse", "parse command", "syntax error", "unknown command"}) {
        if (text.find(phrase) != std::string::npos) {
          return true;
        }
      }
      return false;
    }
    case imap::ErrorKind::No:
    case imap::ErrorKind::Validate:
    case imap::ErrorKind::AppendRefused:
      return false;
  }
  return false;
}

Status ImapAdapter::run_attempts(
    const std::function<imap::ImapResult<void>(imap::Session&)>& step) const {
  // Each attempt's limit runs from the start of its checkout: a command that waits for a
  // session spends its own time doing so.
  const net::TimePoint first_until = net::Clock::now() + attempt_limit_;
  auto first_guard = acquire_session(first_until);
  if (!first_guard.ok()) {
    return std::move(first_guard).take_error();
  }
  Attempt first = attempt(*first_guard, first_until, step);
  if (first.result.ok()) {
    return {};
  }
  if (!first.timed_out && !is_session_broken(first.result.error())) {
    return err(first.result.error().text());
  }
  first_guard->discard();
  first_guard->release();

  const net::TimePoint second_until = net::Clock::now() + attempt_limit_;
  auto second_guard = acquire_session(second_until);
  if (!second_guard.ok()) {
    return std::move(second_guard).take_error();
  }
  Attempt second = attempt(*second_guard, second_until, step);
  if (second.result.ok()) {
    return {};
  }
  // A session that broke or timed out is never handed to another operation.
  if (second.timed_out || is_session_broken(second.result.error())) {
    second_guard->discard();
  }
  if (second.timed_out) {
    return err("IMAP op timed out after retry");
  }
  return err(second.result.error().text() + " (after retry)");
}

}  // namespace zelvo::mail
