// The cache side of search_messages: a LIKE search over the cached headers and, for some fields,
// the cached bodies. The query matches literally (its "%", "_" and "\" included) and without
// regard to case, beyond ASCII too ("CAFÉ" finds "café"): the query is folded as the cache keeps
// the folded columns beside the texts (folded_text.h). The newest messages by their Date come
// first, at most 1000.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/cache/mail_cache.h"
#include "records/mail_records.h"

namespace zelvo::mail {

inline constexpr int kCacheSearchLimit = 1000;

// The statement for a field (already lower-cased; none, "", "all" and unknown fields search every
// field) in one mailbox (?2) or in all of them. ?1 is the pattern, the last parameter the limit.
std::string cache_search_statement(const std::optional<std::string>& field, bool one_mailbox);

// Sorts undated and unparsable dates last: registers zelvo_date_key(date text), the date as Unix
// seconds or NULL, on the connection.
void register_date_key(platform::sqlite::Database& db);

// The search: an empty list for a blank query or a mailbox that was never listed; "mail cache: {}"
// with SQLite's text when the statement cannot be prepared or run. An empty `mailbox` searches
// every cached mailbox.
Result<std::vector<records::MessageSummary>> search_cache(MailCache& cache, std::string_view query,
                                                          const std::optional<std::string>& field,
                                                          const std::string& mailbox);

}  // namespace zelvo::mail
