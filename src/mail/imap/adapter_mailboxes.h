// Folder management: create (and subscribe), delete (optionally with every folder below it,
// children first) and rename (the subscriptions follow, those of the folders below included).
// Delete and rename drop the cached rows of the old folder tree. Names are raw server names; one
// holding non-ASCII text is sent in modified UTF-7 (encode_mailbox_name).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/imap/list_entry.h"

namespace zelvo::mail {

class ImapAdapter;

// CREATE, then SUBSCRIBE (its answer ignored). The cache is not touched.
Status create_mailbox(const ImapAdapter& adapter, const std::string& path);

// With `recursive`, the folders below `path` are deleted first, longest name first (their failures
// ignored); then `path`. Each folder is unsubscribed only once its delete succeeded.
Status delete_mailbox(const ImapAdapter& adapter, const std::string& path, bool recursive);

// RENAME, then UNSUBSCRIBE of the old name and SUBSCRIBE of the new one, and the same for every
// folder below that was subscribed before (answers ignored).
Status rename_mailbox(const ImapAdapter& adapter, const std::string& from, const std::string& to);

// The folders strictly below `path` among LIST replies, by name, in deletion order: longest name
// first, equal lengths in reply order. Only names that begin with `path` followed by `delimiter`
// count, so that a wildcard character inside `path` cannot pull other folders into the list.
std::vector<std::string> descendants_in_deletion_order(
    const std::vector<platform::imap::ListEntry>& entries, std::string_view path,
    std::string_view delimiter);

}  // namespace zelvo::mail
