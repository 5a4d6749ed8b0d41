// Reads complete responses from a stream into one growing buffer: literals arrive without being
// copied again and again, and bytes of the next response stay for the next call. What one response
// may hold is bounded, so that a server cannot grow the buffer without end: a response past its
// limits is a Parse error.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/imap/framer.h"
#include "platform/imap/imap_error.h"
#include "platform/imap/response.h"
#include "platform/net/stream.h"

namespace zelvo::platform::imap {

// The largest message a command can ask for whole (BODY[] of one message): the largest literal.
inline constexpr size_t kMaxLiteralBytes = 256 * 1024 * 1024;
// The bytes of one response outside its literals: its lines (a SEARCH answer of a million UIDs
// takes about 8 MiB).
inline constexpr size_t kMaxResponseTextBytes = 32 * 1024 * 1024;

// The memory the untagged responses of one command may take, as kept: their parsed forms' heap
// blocks and the room of the list that holds them, also while that list grows. Room for the
// answer to an EXPUNGE of about 150,000 messages, a STORE of about 90,000, or a SEARCH of about
// 900,000 UIDs.
inline constexpr size_t kMaxKeptBytes = 64 * 1024 * 1024;

struct ResponseLimits {
  size_t max_literal = kMaxLiteralBytes;
  size_t max_text = kMaxResponseTextBytes;
  size_t max_kept = kMaxKeptBytes;
};

class ResponseReader {
 public:
  explicit ResponseReader(net::Stream& stream) : stream_(stream) {}
  ResponseReader(const ResponseReader&) = delete;
  ResponseReader& operator=(const ResponseReader&) = delete;
  ~ResponseReader();

  // The next response, read within the stream's deadline.
  ImapResult<Response> next();
  // The next response, or nullopt when `until` passes before all of it arrived; what was read so
  // far stays buffered.
  ImapResult<std::optional<Response>> next_until(net::TimePoint until);

  void set_limits(ResponseLimits limits) { limits_ = limits; }
  const ResponseLimits& limits() const { return limits_; }
  // The length on the wire of the response the last call answered.
  size_t last_size() const { return last_size_; }

  // Bytes of memory the buffer holds now: a large response's room is given back once all of it
  // has been read, so that an idle session does not keep it.
  size_t capacity() const { return cap_; }

 private:
  ImapResult<std::optional<Response>> read(std::optional<net::TimePoint> until);
  void make_room(size_t wanted, bool exact);
  void resize_to(size_t capacity);
  void shrink_when_drained();

  net::Stream& stream_;
  // Managed with malloc/realloc: growth leaves the new bytes unwritten, and large blocks are
  // moved by remapping their pages rather than by copying them.
  char* buf_ = nullptr;  // holds the unread bytes in [start_, end_)
  size_t cap_ = 0;
  size_t start_ = 0;        // where the current response begins
  size_t end_ = 0;          // where the bytes read so far end
  size_t literal_end_ = 0;  // where the current response's last literal ends, from its start
  ResponseFramer framer_;
  ResponseLimits limits_;
  size_t last_size_ = 0;
};

}  // namespace zelvo::platform::imap
