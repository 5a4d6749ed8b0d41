// One IMAP4rev1 client session over a stream: tagged commands run one at a time, their untagged
// responses kept for the caller, plus LOGIN, APPEND with a synchronising literal, IDLE and a raw
// exchange for callers that drive a command themselves.
//
// Every read and write is bounded by the session's deadline, and memory by the reader's limits
// (response_reader.h): one response, and the untagged responses one command keeps; past a limit
// the session is dropped with a Parse error. An I/O failure, a lost connection, a
// response that does not parse, a passed deadline or an interrupt drops the connection, and the
// session stays unusable from then on; NO, BAD and refused arguments leave it usable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imap/command_result.h"
#include "platform/imap/imap_error.h"
#include "platform/imap/list_entry.h"
#include "platform/imap/mailbox_status.h"
#include "platform/imap/response.h"
#include "platform/imap/response_reader.h"
#include "platform/net/stream.h"

namespace zelvo::platform::imap {

// How a wait in IDLE ended.
struct IdleWake {
  enum class Reason { NewData, TimedOut, StreamEnded };
  Reason reason = Reason::TimedOut;
  std::vector<Response> responses;  // every response read during the wait, in order
};

class Session {
 public:
  explicit Session(std::unique_ptr<net::Stream> stream);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The server's greeting: OK or PREAUTH. A BYE greeting answers a No error with its text.
  ImapResult<void> read_greeting();

  void set_deadline(net::TimePoint deadline) { stream_->set_deadline(deadline); }
  // Bounds on what the server may send (tests shorten them).
  void set_limits(ResponseLimits limits) { reader_.set_limits(limits); }
  const ResponseReader& reader() const { return reader_; }
  net::TimePoint deadline() const { return stream_->deadline(); }
  // Open and never broken.
  bool usable() const { return !broken_ && stream_->is_open(); }
  // A deadline passing dropped the connection.
  bool timed_out() const { return stream_->timed_out(); }
  // Drops the connection without LOGOUT.
  void close();

  // LOGIN; each argument travels as a quoted string, or as a literal when it holds control
  // characters or 8-bit bytes. A NUL is refused.
  ImapResult<void> login(std::string_view user, std::string_view password);
  // One command line without literals (the tag and line end are added). A text holding a
  // carriage return, line feed or NUL is refused before anything is sent.
  ImapResult<CommandResult> run(std::string_view command);
  ImapResult<void> noop();

  // Mailbox commands; the name is sent as a quoted string and refused when it holds a carriage
  // return, line feed or NUL.
  ImapResult<MailboxStatus> select(std::string_view mailbox);
  ImapResult<MailboxStatus> examine(std::string_view mailbox);
  ImapResult<void> create(std::string_view mailbox);
  ImapResult<void> remove(std::string_view mailbox);
  ImapResult<void> rename(std::string_view from, std::string_view to);
  ImapResult<void> subscribe(std::string_view mailbox);
  ImapResult<void> unsubscribe(std::string_view mailbox);
  // LIST with the reference as a quoted string and the pattern as an atom when it is one (the
  // wildcards * and % included), else quoted.
  ImapResult<std::vector<ListEntry>> list(std::string_view reference, std::string_view pattern);

  // APPEND of `message` to `mailbox` (sent as a quoted string). `flag_group` ("(\Seen)") and
  // `date` (a quoted date-time) are left out when empty. The message goes as a synchronising
  // literal once the server asks for it; a server that answers the command without asking gives
  // AppendRefused.
  ImapResult<CommandResult> append(std::string_view mailbox, std::string_view flag_group,
                                   std::string_view date, std::string_view message);

  // IDLE: starts it and waits for the server's continuation request.
  ImapResult<void> idle_start();
  // Waits in IDLE until the server sends a response other than an untagged OK or a continuation
  // request, until `until` passes (no error; the connection stays), or until the stream ends.
  // `until` is bounded by the session's deadline, whose passing is a Timeout as anywhere else.
  ImapResult<IdleWake> idle_wait(net::TimePoint until);
  // Ends IDLE with DONE and waits for the IDLE command's completion.
  ImapResult<CommandResult> idle_done();

  // The raw exchange, for callers that drive a command themselves. send_command writes one
  // tagged line (refused like run) and answers the tag.
  ImapResult<std::string> send_command(std::string_view line);
  ImapResult<Response> read_response();
  ImapResult<void> write_raw(std::string_view bytes);
  // Reads until the completion of `tag`: its OK answers the result, NO and BAD answer No and Bad
  // errors with the server's text.
  ImapResult<CommandResult> read_completion(std::string_view tag);

 private:
  std::string next_tag();
  // Keeps `r` in `into` while the command's untagged responses stay within their budget; past it
  // the session is dropped with a Parse error.
  ImapResult<void> keep(std::vector<Response>& into, Response r);
  // Drops the connection for the kinds of error after which the session is out of step.
  Error note(Error e);
  ImapResult<void> write(std::string_view bytes);
  // Reads until a continuation request; untagged responses go to `seen`. A completion of `tag`
  // instead answers AppendRefused when `refused_is_append`, else its NO or BAD.
  ImapResult<void> await_continuation(std::string_view tag, std::vector<Response>& seen,
                                      bool refused_is_append);
  ImapResult<MailboxStatus> open_mailbox(std::string_view verb, std::string_view mailbox);
  ImapResult<void> mailbox_command(std::string_view verb, std::string_view mailbox);

  std::unique_ptr<net::Stream> stream_;
  ResponseReader reader_;
  uint64_t next_tag_ = 1;
  size_t kept_bytes_ = 0;  // what the running command keeps so far, as keep() counts it
  bool broken_ = false;
  std::string idle_tag_;                     // the tag of the running IDLE, empty when none runs
  std::optional<Response> idle_completion_;  // the server ended IDLE by itself
};

}  // namespace zelvo::platform::imap
