/*
 * Logs in over TLS, then sends one command at a time and counts the FETCH responses to it. The
 * constructor takes the greeting straight from next_response() and logs in through run(), which
 * pulls responses until its own tag comes back. next_response() cuts them out of buf_, where
 * start_ and end_ bound the unread bytes, and fill() is the one place that reads the socket. Any
 * failure ends the process, so callers get no error to handle.
 */
#include "bare_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelvo::bench {

namespace net = platform::net;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "list_sync_bench: bare reader: %s\n", what.c_str());
  std::exit(1);
}

// Backslash and double quote get a backslash in front, so a"b becomes "a\"b" on the wire.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// The size of the literal a line (without its CRLF) announces at its end: "{123}" or "{123+}".
bool literal_at_end(std::string_view line, size_t& size) {
  if (line.empty() || line.back() != '}') return false;
  size_t open = line.rfind('{');
  if (open == std::string_view::npos) return false;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  if (digits.empty()) return false;
  // size may hold a partial number when a later character makes the result false, so it counts
  // only on true.
  size = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    size = size * 10 + static_cast<size_t>(ch - '0');
  }
  return true;
}

bool is_fetch(std::string_view response) {
  if (response.substr(0, 2) != "* ") return false;
  size_t at = 2;
  while (at < response.size() && response[at] >= '0' && response[at] <= '9') ++at;
  // At least one digit is required: "* 12 FETCH (" matches with at = 4, while "* FETCH " does not.
  return at > 2 && response.substr(at, 7) == " FETCH ";
}

}  // namespace

BareReader::BareReader(const std::string& host, uint16_t port, std::string_view user,
                       std::string_view password)
    : buf_(1 << 20, '\0') {
  net::TlsConnectOptions options;
  options.host = host;
  options.port = port;
  options.deadline = net::Clock::now() + std::chrono::seconds(30);
  auto socket = net::TlsSocket::connect(options);
  if (!socket.ok()) fail("connect: " + socket.error().message);
  socket_ = std::move(*socket);
  // The 30 seconds cover connecting only; from here on, reads and writes have no time limit.
  socket_->set_deadline(net::TimePoint::max());
  std::string_view greeting = next_response();
  if (greeting.substr(0, 4) != "* OK") fail("greeting: " + std::string(greeting));
  run("LOGIN " + quoted(user) + " " + quoted(password));
}

size_t BareReader::run(std::string_view command) {
  const std::string tag = "b" + std::to_string(++tag_);
  if (auto sent = socket_->write_all(tag + " " + std::string(command) + "\r\n"); !sent.ok()) {
    fail("write: " + sent.error().message);
  }
  size_t fetches = 0;
  for (;;) {
    std::string_view response = next_response();
    if (is_fetch(response)) {
      // Other untagged responses match neither branch and are skipped.
      ++fetches;
    } else if (response.substr(0, tag.size() + 1) == tag + " ") {
      if (response.substr(tag.size() + 1, 3) != "OK ") fail(std::string(response));
      return fetches;
    }
  }
}

void BareReader::fill() {
  if (start_ > 0 && start_ == end_) {
    start_ = end_ = 0;
  }
  if (end_ == buf_.size()) {
    // A full buffer is shifted down only when more than half of it is already consumed, otherwise
    // doubled. At 1048576 bytes, a start_ of 600000 moves the remaining 448576 to the front; a
    // start_ of 100000 grows the buffer to 2097152. Either way the read below has room.
    if (start_ > buf_.size() / 2) {
      std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    } else {
      buf_.resize(buf_.size() * 2);
    }
  }
  auto got = socket_->read_some(buf_.data() + end_, buf_.size() - end_);
  if (!got.ok()) fail("read: " + got.error().message);
  end_ += *got;
}

std::string_view BareReader::next_response() {
  size_t scan = start_;  // where the next line of the response starts
  for (;;) {
    std::string_view have(buf_.data() + scan, end_ - scan);
    size_t crlf = have.find("\r\n");
    if (crlf == std::string_view::npos) {
      size_t from = scan - start_;
      fill();  // may move the bytes: positions are kept relative to the response's start
      scan = start_ + from;
      continue;
    }
    size_t literal = 0;
    if (literal_at_end(have.substr(0, crlf), literal)) {
      size_t from = scan - start_;
      // A literal may contain CRLF itself, so its bytes are skipped by count, not searched. For "*
      // 1 FETCH (BODY[] {5}" the CRLF is at 21, after is 21 + 2 + 5 = 28, and the search resumes
      // at the closing parenthesis.
      size_t after = from + crlf + 2 + literal;
      while (end_ - start_ < after) fill();
      scan = start_ + after;
      continue;
    }
    std::string_view response(buf_.data() + start_, scan + crlf + 2 - start_);
    // Only the position advances; the bytes stay put until a later fill(), which keeps the
    // returned view readable.
    start_ = scan + crlf + 2;
    return response;
  }
}

}  // namespace zelvo::bench
