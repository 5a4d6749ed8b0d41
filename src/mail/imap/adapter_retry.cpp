#include "mail/imap/adapter.h"

#include <string>

#include "mail/imap/mailbox_names.h"

namespace zelvo::mail {

namespace imap = platform::imap;
namespace net = platform::net;

namespace {

struct Attempt {
  imap::ImapResult<void> result;
  bool timed_out;
};

// One attempt on the guard's session within the limit; the session's deadline is lifted again
// afterwards for its next holder.
Attempt attempt(PoolGuard& guard, std::chrono::steady_clock::duration limit,
                const std::function<imap::ImapResult<void>(imap::Session&)>& step) {
  imap::Session& session = guard.session();
  session.set_deadline(net::Clock::now() + limit);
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
      std::string text = ascii_lower(error.detail);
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
  auto first_guard = acquire_session();
  if (!first_guard.ok()) {
    return first_guard.take_error();
  }
  Attempt first = attempt(*first_guard, attempt_limit_, step);
  if (first.result.ok()) {
    return {};
  }
  if (!first.timed_out && !is_session_broken(first.result.error())) {
    return err(first.result.error().text());
  }
  first_guard->discard();
  first_guard->release();

  auto second_guard = acquire_session();
  if (!second_guard.ok()) {
    return second_guard.take_error();
  }
  Attempt second = attempt(*second_guard, attempt_limit_, step);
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
