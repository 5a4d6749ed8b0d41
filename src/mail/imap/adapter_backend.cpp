// The adapter as the account's MailBackend: each operation is the adapter's function of the same
// name in the file of its concern.
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_append.h"
#include "mail/imap/adapter_detail.h"
#include "mail/imap/adapter_drafts.h"
#include "mail/imap/adapter_flags.h"
#include "mail/imap/adapter_folders.h"
#include "mail/imap/adapter_mailboxes.h"
#include "mail/imap/adapter_search.h"
#include "mail/imap/adapter_send.h"
#include "mail/imap/adapter_sync.h"

namespace zelvo::mail {

// The mail:: prefix is needed here and in the members below: inside the class the plain name finds
// the member, which hides the function of the same name.
Result<std::vector<MailboxInfo>> ImapAdapter::list_mailboxes() {
  return mail::list_mailboxes(*this);
}

// Neither the start UID nor the limit is checked or given a default here; an absent start UID is
// passed on as absent.
Result<std::vector<MessageSummary>> ImapAdapter::list_messages(
    const std::string& mailbox, const std::optional<std::string>& start_uid, uint32_t limit) {
  return mail::list_messages(*this, mailbox, start_uid, limit);
}

// A cached message is answered without a session; otherwise the fetch also asks the server to mark
// the message read.
Result<MessageDetail> ImapAdapter::get_message(const std::string& mailbox, const std::string& uid) {
  return mail::get_message(*this, mailbox, uid);
}

// The mailbox comes before the UID in both signatures; both are strings, so swapping them would
// still compile.
Status ImapAdapter::set_flags(const std::string& mailbox, const std::string& uid,
                              const std::vector<std::string>& flags) {
  return mail::set_flags(*this, mailbox, uid, flags);
}

Status ImapAdapter::delete_message(const std::string& mailbox, const std::string& uid) {
  return mail::delete_message(*this, mailbox, uid);
}

// An empty UID list is passed on like any other; there is no early return at this level.
Status ImapAdapter::delete_messages_batch(const std::string& mailbox,
                                          const std::vector<std::string>& uids) {
  return mail::delete_messages_batch(*this, mailbox, uids);
}

// Three strings in a row: mailbox is the source and target the destination, and the compiler would
// not notice an exchange.
Status ImapAdapter::move_message(const std::string& mailbox, const std::string& uid,
                                 const std::string& target) {
  return mail::move_message(*this, mailbox, uid, target);
}

Status ImapAdapter::move_messages_batch(const std::string& mailbox,
                                        const std::vector<std::string>& uids,
                                        const std::string& target) {
  return mail::move_messages_batch(*this, mailbox, uids, target);
}

Status ImapAdapter::copy_messages_batch(const std::string& mailbox,
                                        const std::vector<std::string>& uids,
                                        const std::string& target) {
  return mail::copy_messages_batch(*this, mailbox, uids, target);
}

// The UIDs and the flags have the same type too, so their order must match that of the called
// function.
Status ImapAdapter::set_flags_batch(const std::string& mailbox,
                                    const std::vector<std::string>& uids,
                                    const std::vector<std::string>& flags) {
  return mail::set_flags_batch(*this, mailbox, uids, flags);
}

Status ImapAdapter::send_message(const SendRequest& request) {
  return mail::send_message(*this, request);
}

// `raw` goes to the server byte for byte, and an empty flag list sends no flags.
Status ImapAdapter::append_message(const std::string& mailbox, const std::string& raw,
                                   const std::vector<std::string>& flags) {
  return mail::append_message(*this, mailbox, raw, flags);
}

// An absent replace_uid stays distinct from an empty one, since the optional itself is passed on.
Result<SavedDraft> ImapAdapter::save_draft(const SendRequest& request,
                                           const std::optional<std::string>& replace_uid) {
  return mail::save_draft(*this, request, replace_uid);
}

// Field and mailbox are both optional strings, so only their position tells them apart.
Result<std::vector<MessageSummary>> ImapAdapter::search_messages(
    const std::string& query, const std::optional<std::string>& field,
    const std::optional<std::string>& mailbox) {
  return mail::search_messages(*this, query, field, mailbox);
}

// A part_id of "raw" gives the whole message; any other must parse as a part index.
Result<std::string> ImapAdapter::get_attachment(const std::string& mailbox, const std::string& uid,
                                                const std::string& part_id) {
  return mail::get_attachment(*this, mailbox, uid, part_id);
}

Status ImapAdapter::create_mailbox(const std::string& path) {
  return mail::create_mailbox(*this, path);
}

// The recursive flag is only handed on; nothing is listed or deleted at this level.
Status ImapAdapter::delete_mailbox(const std::string& path, bool recursive) {
  return mail::delete_mailbox(*this, path, recursive);
}

// The old path comes first, then the new one.
Status ImapAdapter::rename_mailbox(const std::string& from, const std::string& to) {
  return mail::rename_mailbox(*this, from, to);
}

Result<std::string> ImapAdapter::get_hierarchy_delimiter() {
  return mail::get_hierarchy_delimiter(*this);
}

}  // namespace zelvo::mail
