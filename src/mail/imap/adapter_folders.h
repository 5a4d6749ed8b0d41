// The folder list of an account: one MailboxInfo per LIST reply, typed by its SPECIAL-USE
// attributes or, failing those, by words in its decoded name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/imap/list_entry.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class ImapAdapter;

// list_mailboxes: LIST "" * as a flat list of MailboxInfo, in the server's order.
Result<std::vector<records::MailboxInfo>> list_mailboxes(const ImapAdapter& adapter);

// get_hierarchy_delimiter: the delimiter of the first reply to LIST "" "", else "/".
Result<std::string> get_hierarchy_delimiter(const ImapAdapter& adapter);

// Each attribute without its leading backslashes, lower-cased: \HasNoChildren -> hasnochildren.
std::vector<std::string> mailbox_attribute_names(const std::vector<std::string>& attributes);

// "inbox", "sent", "drafts", "trash", "junk", "archive", "all", "important" or "folder": the first
// role attribute decides; else the whole decoded name, lower-cased, is matched against words
// ("sent", "gesendet", "draft", "entw", "trash", "deleted", "gel", "bin", ...).
std::string mailbox_type_for(const std::vector<std::string>& attribute_names,
                             std::string_view decoded_name);

// path = the raw name; name = the decoded name after its last "/" (bad segments kept raw); counts
// 0, no children.
records::MailboxInfo mailbox_info_from_entry(const platform::imap::ListEntry& entry);

// The delimiter of the first entry, or "/" when there is none or it is NIL.
std::string hierarchy_delimiter_from(const std::vector<platform::imap::ListEntry>& entries);

}  // namespace zelvo::mail
