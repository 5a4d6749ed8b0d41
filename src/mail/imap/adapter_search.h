// search_messages: the account's cache searched by field, or the server with UID SEARCH when the
// field is "raw" (the query is then IMAP search keys) or when the cache cannot be opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/imap/imap_error.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

// The search criteria for a field (lower-cased) and a query: FROM, TO, SUBJECT, BODY with the
// query quoted, TEXT for every other field, the query itself for "raw". A query that cannot go on
// the command line (a line break, or raw keys ending in a literal) is a Validate error.
platform::imap::ImapResult<std::string> server_search_criteria(
    const std::optional<std::string>& field, const std::string& query);

// No mailbox means INBOX; the empty mailbox name searches every cached mailbox (in the cache only).
Result<std::vector<records::MessageSummary>> search_messages(
    const ImapAdapter& adapter, const std::string& query, const std::optional<std::string>& field,
    const std::optional<std::string>& mailbox);

}  // namespace zelvo::mail
