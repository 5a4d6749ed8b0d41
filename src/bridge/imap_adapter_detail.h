// Opening a message (get_message) and serving one of its parts (get_attachment).
#pragma once

#include <string>

#include "records/mail_records.h"
#include "records/result.h"

namespace zelvo::bridge {

class ImapAdapter;

// The message from the cache when it was opened before; otherwise fetched whole, marked seen,
// parsed, and its bodies and attachment list stored in the cache. Fails with "UID {} not found"
// when the server has no message of that UID and "No envelope" when it sends none.
Result<records::MessageDetail> get_message(const ImapAdapter& adapter, const std::string& mailbox,
                                           const std::string& uid);

// The whole message for the part id "raw", else the content of the part of that number (see
// mime_parts.h): "invalid part_id", "failed to parse message", "part {} not found".
Result<std::string> get_attachment(const ImapAdapter& adapter, const std::string& mailbox,
                                   const std::string& uid, const std::string& part_id);

}  // namespace zelvo::bridge
