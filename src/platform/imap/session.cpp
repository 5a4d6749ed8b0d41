/*
 * Runs commands over one stream. send_command tags and writes a line, then read_completion gathers
 * untagged responses until the completion with that tag arrives, which completion_result turns
 * into a result or an error. Commands that must wait for the server's go-ahead pass through
 * await_continuation in between. Errors after which the stream cannot be followed go through note,
 * which closes the session. next_tag restarts the memory count that keep holds against the budget.
 * idle_start stores the tag that idle_wait and idle_done work with.
 */
#include "platform/imap/session.h"

#include <algorithm>

#include "platform/imap/quoting.h"

namespace zelvo::platform::imap {

namespace {

// A block of the allocator holding `bytes`: glibc's malloc adds an 8-byte header and rounds up
// to 16 bytes, 32 at the least.
size_t block_bytes(size_t bytes) {
  // 100 bytes take 112: 123 rounded down to a multiple of 16. 24 bytes still fit the smallest
  // block, 25 take 48.
  return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t{15});
}

// The heap a string holds beyond its own object: none while it fits its inline buffer.
size_t heap_bytes(const std::string& s) {
  // An empty string's capacity is that of the inline buffer. The + 1 is the terminating NUL, which
  // capacity() leaves out.
  return s.capacity() > std::string().capacity() ? block_bytes(s.capacity() + 1) : 0;
}

// Declared ahead because a value and its list of items measure each other in turn.
size_t heap_bytes(const Value& v);

size_t heap_bytes(const std::vector<Value>& values) {
  // Capacity is counted rather than size, since unused slots take memory too.
  size_t n = values.capacity() > 0 ? block_bytes(values.capacity() * sizeof(Value)) : 0;
  for (const Value& v : values) n += heap_bytes(v);
  return n;
}

size_t heap_bytes(const Value& v) {
  return heap_bytes(v.text) + heap_bytes(v.items);
}

// The heap a parsed response holds beyond its own slot in the list that keeps it.
size_t heap_bytes(const Response& r) {
  size_t n = heap_bytes(r.tag) + heap_bytes(r.name) + heap_bytes(r.text) + heap_bytes(r.data);
  if (r.code) n += heap_bytes(r.code->name) + heap_bytes(r.code->raw) + heap_bytes(r.code->args);
  return n;
}

// After these errors the connection is gone or the place in the response stream is lost, so a
// later command could read the wrong answer. A NO or BAD from the server is a complete answer and
// leaves the session open.
bool breaks_session(ErrorKind k) {
  return k == ErrorKind::Io || k == ErrorKind::ConnectionLost || k == ErrorKind::Parse ||
         k == ErrorKind::Timeout || k == ErrorKind::Interrupted;
}

// Characters that may stand in a LIST pattern sent as an atom: atom characters and wildcards.
bool list_pattern_atom(std::string_view pattern) {
  // Sent as an atom, an empty pattern would leave the argument out; quoted, it goes as a pair of
  // double quotes.
  if (pattern.empty()) {
    return false;
  }
  for (char ch : pattern) {
    auto u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u >= 0x7f || ch == '(' || ch == ')' || ch == '{' || ch == '"' || ch == '\\' ||
        ch == ']') {
      return false;
    }
  }
  return true;
}

// On NO or BAD the untagged responses gathered so far are dropped and only the server's text is
// passed on.
ImapResult<CommandResult> completion_result(Response completion, std::vector<Response> untagged) {
  if (completion.name == "NO") {
    return imap_error(ErrorKind::No, completion.text);
  }
  if (completion.name == "BAD") {
    return imap_error(ErrorKind::Bad, completion.text);
  }
  return CommandResult{std::move(untagged), std::move(completion)};
}

}  // namespace

// The reader keeps a reference to the stream, so `stream` must not be null and stream_ must be
// declared before reader_. The parameter is already moved from when the reader is built, hence
// *stream_.
Session::Session(std::unique_ptr<net::Stream> stream)
    : stream_(std::move(stream)), reader_(*stream_) {}

void Session::close() {
  broken_ = true;
  stream_->close();
}

// Hands the error back unchanged, so that callers can wrap it in the return statement itself.
Error Session::note(Error e) {
  if (breaks_session(e.kind)) {
    close();
  }
  return e;
}

std::string Session::next_tag() {
  // A command takes one tag, so the count restarts here and then runs on through
  // await_continuation and read_completion: both share one budget.
  kept_bytes_ = 0;
  return "A" + std::to_string(next_tag_++);
}

ImapResult<void> Session::keep(std::vector<Response>& into, Response r) {
  // The budget holds what the kept responses take in memory: their heap blocks and the list's
  // room for them, counted while the list grows, when its old and new blocks are both alive.
  const size_t budget = reader_.limits().max_kept;
  // Measured before the move below, which would leave `r` without its heap blocks.
  const size_t cost = heap_bytes(r);
  auto refuse = [&] {
    return unexpected(note(Error{
        ErrorKind::Parse, "more than " + std::to_string(budget) + " bytes of untagged responses"}));
  };
  if (kept_bytes_ + cost > budget) return refuse();
  // The list is grown by hand instead of by push_back, so that the new block can be held to the
  // budget before it is allocated.
  if (into.size() == into.capacity()) {
    const size_t room = budget - kept_bytes_ - cost;
    // The old block is still part of kept_bytes_, so `room` is what the new one may take beside
    // it. The 32 bytes cover the header and rounding of block_bytes. If a Response took 200 bytes
    // and 1,000,032 were left, `most` would be 5000, and a list of 4096 would grow to 5000 rather
    // than 8192.
    const size_t most = room > 32 ? (room - 32) / sizeof(Response) : 0;
    const size_t grown = std::min(std::max<size_t>(16, 2 * into.capacity()), most);
    // No larger block fits beside the old one, so not even one more response can be added.
    if (grown <= into.capacity()) return refuse();
    const size_t before = into.capacity() > 0 ? block_bytes(into.capacity() * sizeof(Response)) : 0;
    into.reserve(grown);
    // reserve has freed the old block, so only the new one stays counted. The capacity is read
    // again because reserve may give more than was asked for.
    kept_bytes_ += block_bytes(into.capacity() * sizeof(Response)) - before;
  }
  kept_bytes_ += cost;
  into.push_back(std::move(r));
  return {};
}

ImapResult<void> Session::write(std::string_view bytes) {
  if (!usable()) {
    return imap_error(ErrorKind::ConnectionLost, "the session is closed");
  }
  auto w = stream_->write_all(bytes);
  if (!w.ok()) {
    return unexpected(note(error_from_net(w.error())));
  }
  return {};
}

ImapResult<Response> Session::read_response() {
  if (!usable()) {
    return imap_error(ErrorKind::ConnectionLost, "the session is closed");
  }
  auto r = reader_.next();
  if (!r.ok()) {
    return unexpected(note(r.error()));
  }
  return r;
}

ImapResult<void> Session::write_raw(std::string_view bytes) {
  return write(bytes);
}

ImapResult<void> Session::read_greeting() {
  auto r = read_response();
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  // Both greetings give the same empty result, so the caller does not learn from it that the
  // session is already authenticated.
  if (r->kind == Response::Kind::Untagged && (r->is("OK") || r->is("PREAUTH"))) {
    return {};
  }
  if (r->kind == Response::Kind::Untagged && r->is("BYE")) {
    // Closed by hand, since an error of kind No does not make note close the session.
    close();
    return imap_error(ErrorKind::No, r->text);
  }
  return unexpected(note(Error{ErrorKind::Parse, "unexpected greeting"}));
}

ImapResult<std::string> Session::send_command(std::string_view line) {
  // A line break inside the line would end the command early and make the server read the rest as
  // another one. It also means that a line given here can end in a literal's size but cannot hold
  // the literal.
  auto safe = refuse_line_breaks(line, "command");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  std::string tag = next_tag();
  std::string out;
  // The 3 is the space and the CR LF: "A7" and "NOOP" make 9 bytes.
  out.reserve(tag.size() + line.size() + 3);
  out.append(tag).append(" ").append(line).append("\r\n");
  auto w = write(out);
  if (!w.ok()) {
    return std::move(w).take_error();
  }
  return tag;
}

// Expects the command of `tag` to be fully sent. It returns at that tag's completion or at the
// first error; how long it may wait is up to the stream's deadline.
ImapResult<CommandResult> Session::read_completion(std::string_view tag) {
  std::vector<Response> untagged;
  for (;;) {
    auto r = read_response();
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    switch (r->kind) {
      case Response::Kind::Untagged: {
        auto kept = keep(untagged, std::move(*r));
        if (!kept.ok()) {
          return std::move(kept).take_error();
        }
        break;
      }
      case Response::Kind::Continuation:
        // Nothing is left to send at this point, so a continuation request means that the two
        // sides disagree about where the command ends.
        return unexpected(note(Error{ErrorKind::Parse, "unexpected continuation request"}));
      case Response::Kind::Tagged:
        // A completion of another tag belongs to no running command; it is passed over.
        if (r->tag == tag) {
          return completion_result(std::move(*r), std::move(untagged));
        }
        break;
    }
  }
}

ImapResult<CommandResult> Session::run(std::string_view command) {
  auto tag = send_command(command);
  if (!tag.ok()) {
    return std::move(tag).take_error();
  }
  return read_completion(*tag);
}

ImapResult<void> Session::noop() {
  // Untagged responses that arrive with the answer are dropped; the caller learns only whether the
  // command succeeded.
  auto r = run("NOOP");
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return {};
}

// Success means that the server waits for the rest of the command. On failure the rest must not be
// sent: the server has completed the command, or the session is unusable.
ImapResult<void> Session::await_continuation(std::string_view tag, std::vector<Response>& seen,
                                             bool refused_is_append) {
  for (;;) {
    auto r = read_response();
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    if (r->kind == Response::Kind::Continuation) {
      return {};
    }
    if (r->kind == Response::Kind::Untagged) {
      auto kept = keep(seen, std::move(*r));
      if (!kept.ok()) {
        return kept;
      }
      continue;
    }
    if (r->tag != tag) {
      continue;
    }
    if (refused_is_append) {
      // The completion's name and text are not passed on. The session stays open, because the
      // server has finished with the command.
      return imap_error(ErrorKind::AppendRefused);
    }
    // NO and BAD come back as their own errors. An OK falls through to the Parse error below, as
    // the command cannot have succeeded before its rest was sent.
    auto done = completion_result(std::move(*r), {});
    if (!done.ok()) {
      return std::move(done).take_error();
    }
    return unexpected(note(Error{ErrorKind::Parse, "command completed before its literal"}));
  }
}

ImapResult<void> Session::login(std::string_view user, std::string_view password) {
  // IMAP carries a NUL neither in a quoted string nor in a plain literal. Line breaks are allowed
  // here: they fail quotable, and a literal's size tells the server where it ends.
  if (user.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos) {
    return imap_error(ErrorKind::Validate, "user name or password holds a NUL");
  }
  std::string tag = next_tag();
  std::string line = tag + " LOGIN";
  std::vector<Response> seen;
  // For "bob" and a password of three bytes that cannot be quoted, the first write is the tag,
  // LOGIN, "bob" and {3}. After the go-ahead, the second is the three bytes and CR LF.
  for (std::string_view arg : {user, password}) {
    line += ' ';
    if (quotable(arg)) {
      line += quoted(arg);
      continue;
    }
    line += '{' + std::to_string(arg.size()) + "}\r\n";
    auto w = write(line);
    if (!w.ok()) {
      return w;
    }
    auto go_on = await_continuation(tag, seen, false);
    if (!go_on.ok()) {
      return go_on;
    }
    // Replaces the part already sent. The literal leaves with whatever follows it: the next
    // argument or the final CR LF.
    line.assign(arg);
  }
  line += "\r\n";
  auto w = write(line);
  if (!w.ok()) {
    return w;
  }
  auto done = read_completion(tag);
  if (!done.ok()) {
    return std::move(done).take_error();
  }
  return {};
}

ImapResult<MailboxStatus> Session::open_mailbox(std::string_view verb, std::string_view mailbox) {
  // send_command checks the whole line again; checking here lets the error name the mailbox name.
  auto safe = refuse_line_breaks(mailbox, "mailbox name");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  auto r = run(std::string(verb) + " " + quoted(mailbox));
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return mailbox_status_from(*r);
}

ImapResult<MailboxStatus> Session::select(std::string_view mailbox) {
  return open_mailbox("SELECT", mailbox);
}

ImapResult<MailboxStatus> Session::examine(std::string_view mailbox) {
  return open_mailbox("EXAMINE", mailbox);
}

ImapResult<void> Session::mailbox_command(std::string_view verb, std::string_view mailbox) {
  auto safe = refuse_line_breaks(mailbox, "mailbox name");
  if (!safe.ok()) {
    return safe;
  }
  auto r = run(std::string(verb) + " " + quoted(mailbox));
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return {};
}

ImapResult<void> Session::create(std::string_view mailbox) {
  return mailbox_command("CREATE", mailbox);
}

ImapResult<void> Session::remove(std::string_view mailbox) {
  return mailbox_command("DELETE", mailbox);
}

ImapResult<void> Session::subscribe(std::string_view mailbox) {
  return mailbox_command("SUBSCRIBE", mailbox);
}

ImapResult<void> Session::unsubscribe(std::string_view mailbox) {
  return mailbox_command("UNSUBSCRIBE", mailbox);
}

ImapResult<void> Session::rename(std::string_view from, std::string_view to) {
  // Both names are checked before anything is sent.
  for (auto name : {from, to}) {
    auto safe = refuse_line_breaks(name, "mailbox name");
    if (!safe.ok()) {
      return safe;
    }
  }
  auto r = run("RENAME " + quoted(from) + " " + quoted(to));
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return {};
}

ImapResult<std::vector<ListEntry>> Session::list(std::string_view reference,
                                                 std::string_view pattern) {
  for (auto text : {reference, pattern}) {
    auto safe = refuse_line_breaks(text, "list argument");
    if (!safe.ok()) {
      return std::move(safe).take_error();
    }
  }
  std::string command = "LIST " + quoted(reference) + " ";
  // The pattern INBOX/% goes out bare, while one with a space in it is quoted.
  command += list_pattern_atom(pattern) ? std::string(pattern) : quoted(pattern);
  auto r = run(command);
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  std::vector<ListEntry> entries;
  for (const auto& u : r->untagged) {
    if (u.is("LIST")) {
      // LIST responses that give no entry are skipped without failing the command.
      if (auto e = list_entry_from(u)) {
        entries.push_back(std::move(*e));
      }
    }
  }
  return entries;
}

// `flag_group` and `date` go into the line as they are, so the caller must pass them in wire form,
// parentheses and quotes included. Empty ones are left out.
ImapResult<CommandResult> Session::append(std::string_view mailbox, std::string_view flag_group,
                                          std::string_view date, std::string_view message) {
  auto safe = refuse_line_breaks(mailbox, "mailbox name");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  std::string line = "APPEND " + quoted(mailbox);
  if (!flag_group.empty()) {
    line.append(" ").append(flag_group);
  }
  if (!date.empty()) {
    line.append(" ").append(date);
  }
  // The size counts bytes: "hello" gives {5}. send_command adds the CR LF that must follow the
  // brace.
  line += " {" + std::to_string(message.size()) + "}";
  auto tag = send_command(line);
  if (!tag.ok()) {
    return std::move(tag).take_error();
  }
  std::vector<Response> seen;
  auto go_on = await_continuation(*tag, seen, true);
  if (!go_on.ok()) {
    return std::move(go_on).take_error();
  }
  auto w = write(message);
  if (w.ok()) {
    // Ends the command line after the literal and is not part of the announced size.
    w = write("\r\n");
  }
  if (!w.ok()) {
    return std::move(w).take_error();
  }
  auto done = read_completion(*tag);
  if (!done.ok()) {
    return done;
  }
  // What arrived before the go-ahead goes first, so the result keeps the order of arrival.
  seen.insert(seen.end(), std::make_move_iterator(done->untagged.begin()),
              std::make_move_iterator(done->untagged.end()));
  done->untagged = std::move(seen);
  return done;
}

ImapResult<void> Session::idle_start() {
  auto tag = send_command("IDLE");
  if (!tag.ok()) {
    return std::move(tag).take_error();
  }
  std::vector<Response> seen;
  auto go_on = await_continuation(*tag, seen, false);
  if (!go_on.ok()) {
    return go_on;
  }
  // Stored only once the server has accepted, so a refused start does not count as a running IDLE.
  idle_tag_ = *tag;
  idle_completion_.reset();
  return {};
}

ImapResult<IdleWake> Session::idle_wait(net::TimePoint until) {
  IdleWake wake;
  // Waiting takes no new tag, so each wait restarts the count itself.
  kept_bytes_ = 0;
  if (!usable()) {
    return imap_error(ErrorKind::ConnectionLost, "the session is closed");
  }
  for (;;) {
    // `until` is a fixed point in time, so responses that are passed over do not prolong the wait.
    auto r = reader_.next_until(until);
    if (!r.ok()) {
      if (r.error().kind == ErrorKind::ConnectionLost) {
        // A lost connection ends the wait as a normal result, so the responses gathered before it
        // still reach the caller; note closes the session all the same.
        note(r.error());
        wake.reason = IdleWake::Reason::StreamEnded;
        return wake;
      }
      return unexpected(note(r.error()));
    }
    if (!*r) {
      wake.reason = IdleWake::Reason::TimedOut;
      return wake;
    }
    Response& resp = **r;
    // These are kept in the result but do not end the wait, so an untagged OK sent as a sign of
    // life wakes nobody. Decided here because `resp` is moved from below.
    bool passed_over = resp.kind == Response::Kind::Continuation ||
                       resp.kind == Response::Kind::Tagged ||
                       (resp.kind == Response::Kind::Untagged && resp.is("OK"));
    if (resp.kind == Response::Kind::Tagged && resp.tag == idle_tag_) {
      // A copy, since the response itself goes into the list; idle_done answers from it.
      idle_completion_ = resp;
    }
    auto kept = keep(wake.responses, std::move(resp));
    if (!kept.ok()) {
      return std::move(kept).take_error();
    }
    if (!passed_over) {
      wake.reason = IdleWake::Reason::NewData;
      return wake;
    }
  }
}

ImapResult<CommandResult> Session::idle_done() {
  std::string tag = std::move(idle_tag_);
  // A moved-from string may hold anything. Clearing it makes a second call answer that IDLE is not
  // running.
  idle_tag_.clear();
  if (tag.empty()) {
    return imap_error(ErrorKind::Validate, "IDLE is not running");
  }
  // The server has already ended the IDLE, so a DONE now would be read as a new command. The
  // untagged responses were handed out by idle_wait, hence the empty list.
  if (idle_completion_) {
    Response completion = std::move(*idle_completion_);
    idle_completion_.reset();
    return completion_result(std::move(completion), {});
  }
  auto w = write("DONE\r\n");
  if (!w.ok()) {
    return std::move(w).take_error();
  }
  // DONE carries no tag; the completion bears the tag of the IDLE command.
  return read_completion(tag);
}

}  // namespace zelvo::platform::imap
