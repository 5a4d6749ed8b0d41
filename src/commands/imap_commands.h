// The mail commands that only forward to the account's mail backend: imap_list_mailboxes,
// imap_list_messages, imap_search_messages, imap_get_hierarchy_delimiter, imap_set_flags,
// imap_set_flags_batch, imap_delete_message, imap_delete_messages_batch, imap_move_message,
// imap_move_messages_batch, imap_copy_messages_batch, imap_create_mailbox, imap_delete_mailbox and
// imap_rename_mailbox.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_imap_commands(app::CommandTable& table);

}  // namespace zelvo::commands
