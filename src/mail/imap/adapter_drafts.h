// Drafts: the draft text written by draft_message.h, stored with \Draft in the first Drafts folder
// candidate that accepts it (the folder carrying \Drafts first, then fixed names), and the older
// version named by the caller removed from that folder afterwards.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "mail/backend.h"
#include "platform/imap/list_entry.h"
#include "platform/imap/response.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

inline constexpr std::array<std::string_view, 6> kDraftsFolderCandidates = {
    "Drafts", "Entwürfe", "INBOX.Drafts", "INBOX/Drafts", "Brouillons", "Bozze"};

// The stored draft's UID and mailbox. The UID is the one the server's APPENDUID names; only a
// server without it gets the mailbox's UIDNEXT - 1 at the SELECT after the APPEND (0 when the
// SELECT tells none). The older version (`replace_uid`, when it reads as a UID and differs from
// the new one) is flagged \Deleted and expunged, by UID where the server has UIDPLUS, and its
// cached rows dropped.
Result<SavedDraft> save_draft(const ImapAdapter& adapter, const records::SendRequest& request,
                              const std::optional<std::string>& replace_uid);

// The folders to try, in order: the first LIST reply carrying \Drafts ("Drafts" when none does or
// the LIST failed), then each fixed name not already in the list (ASCII letters compared without
// case).
std::vector<std::string> drafts_folder_candidates(
    const std::optional<std::vector<platform::imap::ListEntry>>& entries);

// The UID that an APPEND completion's [APPENDUID validity uid] code names, when it has one.
std::optional<uint32_t> appended_uid(const platform::imap::Response& completion);

}  // namespace zelvo::mail
