// Parses a generated FETCH response of N messages (UID, FLAGS, ENVELOPE, RFC822.SIZE,
// BODYSTRUCTURE), as a message-list sync receives it, through the same reader the session uses.
// Usage: imap_parse_bench [messages]   (default 100000)
// Prints: parse_items_per_s, parse_mib_per_s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/imap/response_reader.h"
#include "platform/net/stream.h"

namespace {

using namespace zelvo::platform;

// Hands out a prepared server transcript in reads of up to 16 KiB, like TLS records.
class MemoryStream final : public net::Stream {
 public:
  explicit MemoryStream(const std::string& bytes) : bytes_(bytes) {}
  void set_deadline(net::TimePoint d) override { deadline_ = d; }
  net::TimePoint deadline() const override { return deadline_; }
  net::NetResult<size_t> read_some(char* buf, size_t capacity) override {
    // Running out of transcript is an error, not a read of zero bytes, so a reader that wants more
    // than there is fails instead of looping.
    if (pos_ == bytes_.size()) {
      return net::net_error(net::NetErrorKind::Closed, "end");
    }
    // With 40000 bytes left and a larger capacity, successive reads give 16384, 16384 and 7232
    // bytes.
    size_t n = std::min({capacity, bytes_.size() - pos_, size_t{16384}});
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  net::NetResult<std::optional<size_t>> read_some_until(char* buf, size_t capacity,
                                                        net::TimePoint) override {
    // The time limit is ignored because the bytes are already in memory, so the optional is filled
    // whenever the read succeeds.
    auto r = read_some(buf, capacity);
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    return std::optional<size_t>(*r);
  }
  net::NetResult<void> write_all(std::string_view) override { return {}; }
  void close() override {}
  bool is_open() const override { return true; }
  bool timed_out() const override { return false; }

 private:
  // Held by reference: the transcript has to outlive the stream and must not change while it is
  // being read.
  const std::string& bytes_;
  size_t pos_ = 0;
  net::TimePoint deadline_ = net::TimePoint::max();
};

std::string fetch_line(unsigned seq) {
  // UIDs advance by 3, so they differ from the sequence numbers: message 1 has UID 1003, message 2
  // has 1006.
  unsigned uid = 1000 + seq * 3;
  char buf[2048];
  // snprintf returns the full length of the formatted text, and the string below is built from
  // that length, so the line must stay shorter than buf. For message 3 it carries UID 1009, the
  // \Flagged flag, size 4003 and part sizes 1203 and 5003.
  int n = std::snprintf(
      buf, sizeof buf,
      "* %u FETCH (UID %u FLAGS (\\Seen%s) RFC822.SIZE %u ENVELOPE (\"Tue, 5 Mar 2024 09:07:03 "
      "+0100\" \"=?UTF-8?B?w6RwZmVs?= report number %u\" ((\"Doe, John\" NIL \"john\" "
      "\"example.com\")) ((\"Doe, John\" NIL \"john\" \"example.com\")) ((NIL NIL \"john\" "
      "\"example.com\")) ((\"Alice\" NIL \"alice\" \"example.org\")(NIL NIL \"bob\" "
      "\"example.org\")) NIL NIL \"<%u.parent@example.com>\" \"<%u.msg@example.com>\") "
      "BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") NIL NIL \"QUOTED-PRINTABLE\" "
      "%u 40 NIL NIL NIL NIL)(\"TEXT\" \"HTML\" (\"CHARSET\" \"UTF-8\") NIL NIL \"BASE64\" %u 90 "
      "NIL NIL NIL NIL) \"ALTERNATIVE\" (\"BOUNDARY\" \"b1_%u\") NIL NIL NIL))\r\n",
      seq, uid, seq % 3 == 0 ? " \\Flagged" : "", 4000 + seq % 997, seq, seq, seq, 1200 + seq % 500,
      5000 + seq % 700, seq);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 messages; uid_sum then stays 0 and the run ends as a
  // failure.
  unsigned messages = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  std::string transcript;
  transcript.reserve(static_cast<size_t>(messages) * 900);
  for (unsigned i = 1; i <= messages; ++i) {
    transcript += fetch_line(i);
  }
  // The tagged line is what ends the read loop; without it the reader would reach the end of the
  // stream and the run would fail.
  transcript += "A1 OK Fetch completed.\r\n";

  MemoryStream stream(transcript);
  imap::ResponseReader reader(stream);
  unsigned items = 0;
  uint64_t uid_sum = 0;
  // The clock starts after the transcript is built, so only reading and parsing are measured.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto r = reader.next();
    if (!r.ok()) {
      std::fprintf(stderr, "parse failed: %s\n", r.error().text().c_str());
      return 1;
    }
    if (r->kind == imap::Response::Kind::Tagged) {
      break;
    }
    // A response counts only if its UID item can be found, so one parsed without it shows up as a
    // shortfall in the check after the loop.
    if (const imap::Value* uid = imap::fetch_item(*r, "UID")) {
      uid_sum += uid->number;
      ++items;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (items != messages || uid_sum == 0) {
    std::fprintf(stderr, "parsed %u of %u messages\n", items, messages);
    return 1;
  }
  std::printf("messages: %u\n", items);
  std::printf("parse_items_per_s: %.0f\n", items / seconds);
  // The byte count covers the whole transcript, including the closing tagged line.
  std::printf("parse_mib_per_s: %.1f\n", transcript.size() / seconds / (1024.0 * 1024.0));
  return 0;
}
