// The text forms every IMAP command of the mail backend is built from: flag lists, UID sets,
// quoted mailbox names and search strings. Text from the page never changes what a command does:
// carriage returns, line feeds and NULs are refused, and UIDs must be decimal numbers. A refusal
// is a Validate error, which the retry wrapper answers at once without a second attempt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/imap/imap_error.h"

namespace zelvo::mail {

namespace imap = platform::imap;

// "(\Seen \Flagged)" for {"Seen", "Flagged"}: Seen, Answered, Flagged, Deleted and Draft (exactly
// so written) gain a backslash, every other name passes unchanged; order and duplicates are kept;
// an empty list gives "()". Each name must be a keyword (an IMAP atom) or a system flag (one
// backslash and an atom); a carriage return, line feed or NUL is refused as everywhere, anything
// else that is no flag with "invalid flag `{}`", so that a name can neither split into two flags
// nor end the list.
imap::ImapResult<std::string> flag_list_text(const std::vector<std::string>& flags);

// The UIDs joined with "," in the order given ("12,15,7"), neither sorted nor merged. Each must be
// a decimal number, so that no range or "*" can widen the command beyond the messages named.
imap::ImapResult<std::string> uid_set_text(const std::vector<std::string>& uids);

// The name as an IMAP quoted string: backslashes doubled, double quotes escaped, nothing else
// changed (the raw modified UTF-7 name stays as it is).
imap::ImapResult<std::string> quote_mailbox_name(std::string_view name);

// A search text as an IMAP quoted string, escaped like a mailbox name.
imap::ImapResult<std::string> quote_search_text(std::string_view text);

}  // namespace zelvo::mail
