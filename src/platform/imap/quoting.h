// How text arguments go on the wire: as IMAP quoted strings, or as literals when they cannot be
// quoted. Nothing from a page or a server may end a command line early, so carriage returns, line
// feeds and NULs are refused before anything is sent.
#pragma once

#include <string>
#include <string_view>

#include "platform/imap/imap_error.h"

namespace zelvo::platform::imap {

// The IMAP quoted string of `text`: every backslash doubled, then every double quote preceded by a
// backslash, between double quotes. Nothing else changes.
std::string quoted(std::string_view text);

// A Validate error naming `what` when `text` holds a carriage return, line feed or NUL.
ImapResult<void> refuse_line_breaks(std::string_view text, std::string_view what);

// True when `text` can travel as a quoted string (no control characters, no 8-bit bytes);
// otherwise it must be sent as a literal.
bool quotable(std::string_view text);

}  // namespace zelvo::platform::imap
