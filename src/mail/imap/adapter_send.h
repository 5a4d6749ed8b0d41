// Sending: the message built from the request, submitted over SMTP with the adapter's transport
// (built on the first send and kept), then, when asked, a copy appended to the first Sent folder
// candidate that accepts it, with one line per attempt in debug.log.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

inline constexpr std::array<std::string_view, 5> kSentFolderCandidates = {
    "Gesendet", "Sent", "INBOX.Sent", "Sent Items", "Sent Messages"};

// Only building and submitting decide the result: once the server took the message, the send
// succeeds whatever happens to the copy. Errors: those of build_smtp_message, "SMTP TLS: {}",
// "SMTP relay: {}", "SMTP send: {}", and the S/MIME refusal.
Status send_message(const ImapAdapter& adapter, const records::SendRequest& request);

// <imap_cache_dir>/debug.log.
std::string debug_log_path();

// Appends the line and a line feed to the file (created when missing, its directory not); every
// failure is ignored.
void append_debug_log_line(const std::string& path, std::string_view line);

}  // namespace zelvo::mail
