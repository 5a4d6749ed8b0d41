// A byte stream with deadlines: what the IMAP client reads responses from and writes commands to.
// TlsSocket is the real one; tests script a server through their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/net/net_error.h"

namespace zelvo::platform::net {

class Stream {
 public:
  virtual ~Stream() = default;

  // The deadline of every later read and write, until changed. A read or write whose deadline
  // passes fails with Timeout and closes the stream.
  virtual void set_deadline(TimePoint deadline) = 0;
  virtual TimePoint deadline() const = 0;

  // Reads at least one byte. Errors: Closed, Io, Timeout, Interrupted.
  virtual NetResult<size_t> read_some(char* buf, size_t capacity) = 0;
  // Like read_some, but when `until` passes before the deadline, answers nullopt and stays open.
  virtual NetResult<std::optional<size_t>> read_some_until(char* buf, size_t capacity,
                                                           TimePoint until) = 0;
  virtual NetResult<void> write_all(std::string_view data) = 0;

  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // True once a deadline passing closed the stream.
  virtual bool timed_out() const = 0;
};

}  // namespace zelvo::platform::net
