/*
 * Measures one response in a growing buffer by going from line end to line end and jumping over
 * announced literals. The position is kept between calls, so each call must pass the same response
 * from its first byte, with bytes only appended. A complete response resets the state for the next
 * one; an error leaves it as it stands.
 */
#include "platform/imap/framer.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace zelvo::platform::imap {

namespace {

// The size of the literal announced at the end of the line buf[start..end) ("{123}", "{123+}"),
// when the line ends with one. A Parse error when the size is no 32-bit number.
ImapResult<std::optional<uint64_t>> announced_literal(std::string_view buf, size_t start,
                                                      size_t end) {
  if (end <= start || buf[end - 1] != '}') {
    return std::optional<uint64_t>();
  }
  // The line is read backwards from "}": an optional "+", the digits, then "{". Text such as "{}"
  // or "a}" announces nothing and is an ordinary line end.
  size_t i = end - 1;
  if (i > start && buf[i - 1] == '+') {
    --i;
  }
  size_t digits_end = i;
  while (i > start && buf[i - 1] >= '0' && buf[i - 1] <= '9') {
    --i;
  }
  if (i == digits_end || i == start || buf[i - 1] != '{') {
    return std::optional<uint64_t>();
  }
  // UINT32_MAX has ten digits, so longer runs are refused, which also keeps the sum below from
  // overflowing.
  if (digits_end - i > 10) {
    return imap_error(ErrorKind::Parse, "literal size too large");
  }
  uint64_t n = 0;
  for (size_t k = i; k < digits_end; ++k) {
    n = n * 10 + static_cast<uint64_t>(buf[k] - '0');
  }
  if (n > UINT32_MAX) {
    return imap_error(ErrorKind::Parse, "literal size too large");
  }
  return std::optional<uint64_t>(n);
}

}  // namespace

ImapResult<std::optional<size_t>> ResponseFramer::scan(std::string_view buf, size_t max_literal) {
  for (;;) {
    if (pos_ >= buf.size()) {
      return std::optional<size_t>();
    }
    const void* found = std::memchr(buf.data() + pos_, '\n', buf.size() - pos_);
    if (found == nullptr) {
      // These bytes hold no LF and are not searched again. A CR at their end is still found later,
      // through buf[lf - 1].
      pos_ = buf.size();
      return std::optional<size_t>();
    }
    size_t lf = static_cast<size_t>(static_cast<const char*>(found) - buf.data());
    size_t end = lf > 0 && buf[lf - 1] == '\r' ? lf - 1 : lf;
    auto literal = announced_literal(buf, line_start_, end);
    if (!literal.ok()) {
      return std::move(literal).take_error();
    }
    if (!*literal) {
      reset();
      return std::optional<size_t>(lf + 1);
    }
    if (**literal > max_literal) {
      return imap_error(ErrorKind::Parse, "literal of " + std::to_string(**literal) +
                                              " bytes is larger than the limit of " +
                                              std::to_string(max_literal));
    }
    literal_bytes_ += static_cast<size_t>(**literal);
    // With lf at 20 and a literal of 5 bytes, pos_ becomes 26: bytes 21 to 25 are skipped unread,
    // even if they hold line ends.
    pos_ = lf + 1 + static_cast<size_t>(**literal);
    line_start_ = pos_;
  }
}

}  // namespace zelvo::platform::imap
