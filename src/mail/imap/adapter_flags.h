// The operations that change messages on the server: flags, copy, move and delete through the
// trash folder, and the trash folder's resolution.
//
// Moves and deletes never lose a message: nothing is flagged or expunged in the source before the
// copy to the target (or the trash) succeeded, a copy the server confirmed is not made again when
// the operation is retried on a fresh session, and the expunge removes only the messages of the
// operation wherever the server has UIDPLUS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/imap/list_entry.h"

namespace zelvo::mail {

class ImapAdapter;

// Replaces the whole flag set of one message ("UID STORE <uid> FLAGS (...)"); an empty list clears
// every flag. The cache is not touched: the next list synchronisation refreshes the flags.
Status set_flags(const ImapAdapter& adapter, const std::string& mailbox, const std::string& uid,
                 const std::vector<std::string>& flags);
// The same for several messages in one command; an empty UID list answers at once.
Status set_flags_batch(const ImapAdapter& adapter, const std::string& mailbox,
                       const std::vector<std::string>& uids, const std::vector<std::string>& flags);

// Copies the messages to the trash folder (none when there is no trash folder or the mailbox is
// the trash itself: then they are deleted for good), marks them \Deleted, expunges them and drops
// their cached rows. A failed trash lookup fails the delete: nothing is deleted for good because a
// folder list could not be read.
Status delete_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                             const std::vector<std::string>& uids);
Status delete_message(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::string& uid);

// Copies the messages to `target`, marks them \Deleted in `mailbox`, expunges them and drops their
// cached rows of `mailbox`.
Status move_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                           const std::vector<std::string>& uids, const std::string& target);
Status move_message(const ImapAdapter& adapter, const std::string& mailbox, const std::string& uid,
                    const std::string& target);

// Copies the messages to `target`; the cache is not touched.
Status copy_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                           const std::vector<std::string>& uids, const std::string& target);

// The raw name of the account's trash folder from a fresh LIST "" "*", or none.
Result<std::optional<std::string>> resolve_trash_folder(const ImapAdapter& adapter);

// The trash folder among LIST replies in the server's order: the first one carrying \Trash; else,
// for each of "trash", "deleted items", "deleted messages", "papierkorb", "gelöscht", "gelöschte
// elemente", "mülleimer" in turn, the first reply whose decoded, lower-cased name equals it or ends
// with "/" or "." followed by it.
std::optional<std::string> trash_folder_from(const std::vector<platform::imap::ListEntry>& entries);

// Whether two raw mailbox names are equal when only the ASCII letters are compared without case.
bool same_mailbox_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace zelvo::mail
