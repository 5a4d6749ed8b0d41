// Changing a Dovecot user's mail behind the watched connection, from a session of the test's own.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"
#include "mail/imap/conn_params.h"
#include "platform/imap/session.h"

namespace zelvo::test {

// A short message with the given subject.
std::string small_message(const std::string& subject);

// A logged-in session of the user; fails the test when it cannot be opened.
std::unique_ptr<platform::imap::Session> open_session(const mail::ImapConnParams& params);

// Appends all messages to the mailbox with one MULTIAPPEND command (non-synchronising literals),
// so that they arrive together.
Status append_together(platform::imap::Session& session, const std::string& mailbox,
                       const std::vector<std::string>& messages);

// The names of the users with open IMAP connections, from `doveadm who` of that Dovecot.
std::vector<std::string> connected_users(const std::string& dovecot_conf);

// How many IMAP connections `user` holds now (Dovecot compares names in lower case).
size_t connections_of(const std::string& dovecot_conf, const std::string& user);

}  // namespace zelvo::test
