/*
 * Fills one command table by handing it to the registration function of each group in turn.
 * Nothing but registration happens here: the handlers run later, when the dispatcher is asked for
 * a command by name.
 */
#include "commands/all_commands.h"

#include "commands/blobcache_commands.h"
#include "commands/cache_commands.h"
#include "commands/caldav_commands.h"
#include "commands/carddav_commands.h"
#include "commands/clipboard_commands.h"
#include "commands/credential_commands.h"
#include "commands/files_commands.h"
#include "commands/imap_account_commands.h"
#include "commands/imap_commands.h"
#include "commands/imap_message_commands.h"
#include "commands/log_commands.h"
#include "commands/oauth_commands.h"
#include "commands/proxy_commands.h"

namespace zelvo::commands {

// The Host parameter is unnamed because no group registered here needs it; the signature still
// obliges callers to supply one.
void register_all_commands(app::CommandTable& table, host::Host&) {
  register_log_commands(table);
  register_cache_commands(table);
  register_blob_commands(table);
  register_clipboard_commands(table);
  register_files_commands(table);
  register_proxy_commands(table);
  register_oauth_commands(table);
  register_credential_commands(table);
  register_imap_commands(table);
  // This group takes a second argument, the mail work, which is obtained once at registration and
  // not on each command.
  register_imap_account_commands(table, app::imap_account_mail_work());
  register_imap_message_commands(table);
  register_caldav_commands(table);
  register_carddav_commands(table);
}

}  // namespace zelvo::commands
