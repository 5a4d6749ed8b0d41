// imap_append_ephemeral: one APPEND to a server named by the call (not a registered account), on
// a pooled session kept per host, port, user and password.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_imap_append_ephemeral(app::CommandTable& table);

// The pool key of the one-shot append: the server's key for host, port and user, followed by a
// digest of the password, so that a session logged in with one password is never handed to a
// caller with another.
std::string ephemeral_pool_key(const std::string& host, uint16_t port, const std::string& username,
                               const std::string& password);

}  // namespace zelvo::commands
