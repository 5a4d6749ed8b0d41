// The texts an IDLE watcher puts on the IMAP event channel; the forwarder hands each one to the
// page unchanged as the payload of `imap_event`. Each is one compact JSON object whose keys stand
// in a fixed order:
//   {"type":"new_mail"|"mailbox_changed","account_id":..,"mailbox":..,"count":N}
//   {"type":"connection_state","account_id":..,"mailbox":..,"healthy":true|false,"reason":..}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo::mail {

// What one IDLE cycle found: the mailbox grew from `before` to `after` messages ("new_mail" with
// the difference), or it did not grow ("mailbox_changed" with count 0: expunges, flag changes, or
// a quiet wait that reached its limit).
std::string mail_event_text(std::string_view account_id, std::string_view mailbox, uint32_t before,
                            uint32_t after);

// The health of a watcher's connection; `reason` is "idle connected", "reconnected" or the
// failure text.
std::string connection_state_text(std::string_view account_id, std::string_view mailbox,
                                  bool healthy, std::string_view reason);

// `text` as a JSON string; text that is not valid UTF-8 becomes the empty JSON string.
std::string json_string_or_empty(std::string_view text);

}  // namespace zelvo::mail
