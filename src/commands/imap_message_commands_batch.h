// imap_get_attachments_batch: several parts of one message, fetched whole once over a connection
// of the command's own and cut with the shared part walk, so that part ids mean what they mean
// for imap_get_attachment. An id that is no part index, or names a part the message does not have,
// fails the call with imap_get_attachment's text.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_imap_get_attachments_batch(app::CommandTable& table);

}  // namespace zelvo::commands
