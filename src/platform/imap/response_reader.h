// Reads complete responses from a stream into one growing buffer: literals of any size arrive
// without being copied again and again, and bytes of the next response stay for the next call.
#pragma once

#include <optional>
#include <string>

#include "platform/imap/framer.h"
#include "platform/imap/imap_error.h"
#include "platform/imap/response.h"
#include "platform/net/stream.h"

namespace zelvo::platform::imap {

class ResponseReader {
 public:
  explicit ResponseReader(net::Stream& stream) : stream_(stream) {}

  // The next response, read within the stream's deadline.
  ImapResult<Response> next();
  // The next response, or nullopt when `until` passes before all of it arrived; what was read so
  // far stays buffered.
  ImapResult<std::optional<Response>> next_until(net::TimePoint until);

 private:
  ImapResult<std::optional<Response>> read(std::optional<net::TimePoint> until);
  void make_room(size_t wanted);

  net::Stream& stream_;
  std::string buf_;   // holds the unread bytes in [start_, end_)
  size_t start_ = 0;  // where the current response begins
  size_t end_ = 0;    // where the bytes read so far end
  ResponseFramer framer_;
};

}  // namespace zelvo::platform::imap
