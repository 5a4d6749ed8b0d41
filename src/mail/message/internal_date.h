// The internal date an APPEND gives a finished message: its own Date header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::mail {

// The Date header of the message's header section (looked for in its first 8192 bytes, whatever
// 8-bit bytes they hold elsewhere or in its comments), unfolded and read as an RFC 2822 date-time
// without its comments, written in its own
// offset as a quoted IMAP date-time: "\"05-Mar-2024 09:07:03 +0100\"". None when there is no such
// header or it does not read as a date.
std::optional<std::string> internal_date_from_header(std::string_view message);

}  // namespace zelvo::mail
