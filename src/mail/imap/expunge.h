// Marking messages \Deleted and removing them again, limited to the messages of one operation
// wherever the server allows it.
#pragma once

#include <string_view>

#include "platform/imap/imap_error.h"
#include "platform/imap/session.h"

namespace zelvo::mail {

// Whether the server advertises `name` (compared without regard to ASCII case); asks CAPABILITY.
platform::imap::ImapResult<bool> has_capability(platform::imap::Session& session,
                                                std::string_view name);

// "UID STORE <uid_set> +FLAGS (\Deleted)" on the selected mailbox; its FETCH replies are dropped.
platform::imap::ImapResult<void> mark_deleted(platform::imap::Session& session,
                                              std::string_view uid_set);

// Removes the messages of `uid_set` that carry \Deleted from the selected mailbox: "UID EXPUNGE
// <uid_set>" when the server has UIDPLUS, so that a message another client flagged \Deleted in the
// same mailbox stays; a plain EXPUNGE (which removes every \Deleted message) only where the server
// offers nothing narrower.
platform::imap::ImapResult<void> expunge_uids(platform::imap::Session& session,
                                              std::string_view uid_set);

}  // namespace zelvo::mail
