// The mail commands that read, write and resolve single messages of a standard account:
// imap_get_message, imap_get_attachment, imap_append_message, imap_resolve_trash,
// imap_send_message, imap_save_draft, imap_append_ephemeral and
// imap_get_attachments_batch.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_imap_message_commands(app::CommandTable& table);

}  // namespace zelvo::commands
