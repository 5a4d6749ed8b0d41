// The response parser: free functions over a buffer that holds one complete response (its lines
// and the literals between them, as framed by ResponseFramer). A response that does not parse
// gives a Parse error naming what was expected and where; the parser never reads past the buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/imap/imap_error.h"
#include "platform/imap/response.h"
#include "platform/imap/value.h"

namespace zelvo::platform::imap {

// A read position in a response.
struct Cursor {
  std::string_view buf;
  size_t pos = 0;

  bool at_end() const { return pos >= buf.size(); }
  char peek() const { return buf[pos]; }
  // At CR LF, a lone LF or the end of the buffer.
  bool at_line_end() const;
};

// Lists nest at most this deep; deeper ones are refused rather than recursed into.
inline constexpr int kMaxListDepth = 100;

// The text up to the line end; the cursor stops at the line end.
std::string_view parse_text(Cursor& c);

// One complete response: a continuation request (+ text), a tagged or untagged status response
// with its optional response code and text, or untagged data with its values.
ImapResult<Response> parse_response(std::string_view bytes);

}  // namespace zelvo::platform::imap
