// Finds where one complete response ends in the bytes read so far: its lines and the literals they
// announce. Remembers how far it has looked, so a large response arriving in many reads is scanned
// once, and tells how many bytes a literal still needs so they can be read in one go. A literal
// larger than the caller allows is refused as soon as it is announced, before any room is made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/imap/imap_error.h"

namespace zelvo::platform::imap {

class ResponseFramer {
 public:
  // `buf` holds the bytes from the start of the current response (more with every call). Answers
  // the response's length once all of it is there, nullopt while bytes are missing, or a Parse
  // error for an announced literal larger than `max_literal` bytes.
  ImapResult<std::optional<size_t>> scan(std::string_view buf, size_t max_literal = UINT32_MAX);
  // Bytes still missing from a literal that `buffered` bytes have not completed; 0 otherwise.
  size_t literal_missing(size_t buffered) const { return pos_ > buffered ? pos_ - buffered : 0; }
  // Bytes of the current response outside its literals, as far as scanned (the literals announced
  // so far counted in full).
  size_t text_bytes(size_t buffered) const { return std::max(pos_, buffered) - literal_bytes_; }
  // Starts over for the next response.
  void reset() {
    pos_ = 0;
    line_start_ = 0;
    literal_bytes_ = 0;
  }

 private:
  size_t pos_ = 0;  // the next byte to look at; beyond the buffer while a literal is incomplete
  size_t line_start_ = 0;  // where the current line began (the response's start or a literal's end)
  size_t literal_bytes_ = 0;  // the sizes of the literals announced in the current response
};

}  // namespace zelvo::platform::imap
