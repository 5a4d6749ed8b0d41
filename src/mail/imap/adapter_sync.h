// Message-list synchronisation (list_messages) and the FETCH handling that the list, the search
// and the indexing share: headers turned into summaries as each FETCH response arrives, so that a
// mailbox of any size streams through the client without being held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/imap/response.h"
#include "platform/imap/session.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

// The FETCH items of a header fetch: no body, the \Seen flag left alone.
inline constexpr std::string_view kHeaderFetchItems =
    "(UID ENVELOPE FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (Content-Type)])";

// The UID of a FETCH response, when it carries one that fits 32 bits.
std::optional<uint32_t> fetch_uid(const platform::imap::Response& fetch);

// The summary of one header FETCH response of `mailbox`: nothing without a UID or an ENVELOPE.
// Subject and names decoded, the date text as sent, flags from FLAGS, size from RFC822.SIZE,
// has_attachments when the Content-Type field names multipart/mixed or multipart/related, preview
// empty.
std::optional<records::MessageSummary> summary_from_fetch(const platform::imap::Response& fetch,
                                                          const std::string& mailbox);

// Reads the responses of the command tagged `tag` and hands each untagged FETCH response to
// `on_fetch` as it arrives, which may move what it keeps out of it; other untagged responses are
// passed over. A NO or BAD completion is the command's error.
platform::imap::ImapResult<void> read_streaming_fetch(
    platform::imap::Session& session, std::string_view tag,
    const std::function<void(platform::imap::Response&)>& on_fetch);

// Sends `command`, then read_streaming_fetch.
platform::imap::ImapResult<void> run_streaming_fetch(
    platform::imap::Session& session, std::string_view command,
    const std::function<void(const platform::imap::Response&)>& on_fetch);

// UID SEARCH with `criteria`: the UIDs of every SEARCH response, in the server's order.
platform::imap::ImapResult<std::vector<uint32_t>> uid_search(platform::imap::Session& session,
                                                             std::string_view criteria);

// The UIDs as a UID set with runs merged into ranges ("1:3,7"), so that a set of any size stays a
// short command line.
std::string uid_ranges_text(std::vector<uint32_t> uids);

// list_messages: brings the mailbox's new headers, its flags and its list of UIDs into the
// account's cache, then answers the cached summaries with the `limit` highest UIDs, highest first.
// Without a cache: the fetched headers with the `limit` highest UIDs.
Result<std::vector<records::MessageSummary>> list_messages(
    const ImapAdapter& adapter, const std::string& mailbox,
    const std::optional<std::string>& since_uid, uint32_t limit);

}  // namespace zelvo::mail
