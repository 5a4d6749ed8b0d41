// Opening a message (get_message) and serving one of its parts (get_attachment).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "platform/imap/response.h"
#include "platform/imap/session.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

// What the fetch of one whole message brought back.
struct FetchedMessage {
  size_t items = 0;  // FETCH responses of any message
  // The first FETCH response of the UID asked for: a server may send responses of other messages
  // (flag changes made elsewhere) before it.
  std::optional<platform::imap::Response> response;
};

// The session work of get_message and get_attachment: SELECT the mailbox and UID FETCH `items`
// of one message, writing the trace lines of `operation` ("[get_message] INBOX/5: SELECT" ...).
// A UID that is no decimal number is refused before anything is sent.
platform::imap::ImapResult<FetchedMessage> fetch_message(platform::imap::Session& session,
                                                         std::string_view operation,
                                                         const std::string& mailbox,
                                                         const std::string& uid,
                                                         std::string_view items);

// The message from the cache when it was opened before; otherwise fetched whole, marked seen,
// parsed, and its bodies and attachment list stored in the cache. Fails with "UID {} not found"
// when the server has no message of that UID and "No envelope" when it sends none.
Result<records::MessageDetail> get_message(const ImapAdapter& adapter, const std::string& mailbox,
                                           const std::string& uid);

// The whole message for the part id "raw", else the content of the part of that number (see
// mime_parts.h): "UID {} not found" when the server has no message of that UID, "invalid
// part_id", "failed to parse message", "part {} not found".
Result<std::string> get_attachment(const ImapAdapter& adapter, const std::string& mailbox,
                                   const std::string& uid, const std::string& part_id);

}  // namespace zelvo::mail
