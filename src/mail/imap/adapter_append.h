// Raw append: a finished message stored as it is, with the caller's flags and its own Date header
// as the internal date.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"

namespace zelvo::mail {

class ImapAdapter;

// APPEND to `mailbox` (quoted) with the flag list when there is a flag, the internal date of
// internal_date_from_header when the message has one, and the bytes unchanged; under the retry
// frame, so a second attempt after a broken session appends again from the start.
Status append_message(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::string& message, const std::vector<std::string>& flags);

}  // namespace zelvo::mail
