// The adapter as the account's MailBackend: each operation is the adapter's function of the same
// name in the file of its concern.
#include "bridge/imap_adapter.h"
#include "bridge/imap_adapter_append.h"
#include "bridge/imap_adapter_detail.h"
#include "bridge/imap_adapter_drafts.h"
#include "bridge/imap_adapter_flags.h"
#include "bridge/imap_adapter_folders.h"
#include "bridge/imap_adapter_mailboxes.h"
#include "bridge/imap_adapter_search.h"
#include "bridge/imap_adapter_send.h"
#include "bridge/imap_adapter_sync.h"

namespace zelvo::bridge {

// The bridge:: qualifier is required here and in the methods below: inside a member function the
// plain name finds the member first and hides the free function, so a call with *this as an extra
// argument would not compile.
Result<std::vector<MailboxInfo>> ImapAdapter::list_mailboxes() {
  return bridge::list_mailboxes(*this);
}

// An absent start_uid travels on as nullopt and limit as given, so what a missing start or a limit
// of 0 means is settled in the free function, not here.
Result<std::vector<MessageSummary>> ImapAdapter::list_messages(
    const std::string& mailbox, const std::optional<std::string>& start_uid, uint32_t limit) {
  return bridge::list_messages(*this, mailbox, start_uid, limit);
}

// More than a read: a message that has to be fetched is also marked seen, so a caller cannot use
// this to peek at unread mail.
Result<MessageDetail> ImapAdapter::get_message(const std::string& mailbox, const std::string& uid) {
  return bridge::get_message(*this, mailbox, uid);
}

Status ImapAdapter::set_flags(const std::string& mailbox, const std::string& uid,
                              const std::vector<std::string>& flags) {
  return bridge::set_flags(*this, mailbox, uid, flags);
}

Status ImapAdapter::delete_message(const std::string& mailbox, const std::string& uid) {
  return bridge::delete_message(*this, mailbox, uid);
}

// Hands the list over whole rather than looping over delete_message, and one Status answers for
// all of it, so there is no separate result per UID.
Status ImapAdapter::delete_messages_batch(const std::string& mailbox,
                                          const std::vector<std::string>& uids) {
  return bridge::delete_messages_batch(*this, mailbox, uids);
}

// mailbox is the source and target the destination. All three parameters are strings, so the
// compiler does not notice a swapped pair.
Status ImapAdapter::move_message(const std::string& mailbox, const std::string& uid,
                                 const std::string& target) {
  return bridge::move_message(*this, mailbox, uid, target);
}

Status ImapAdapter::move_messages_batch(const std::string& mailbox,
                                        const std::vector<std::string>& uids,
                                        const std::string& target) {
  return bridge::move_messages_batch(*this, mailbox, uids, target);
}

Status ImapAdapter::copy_messages_batch(const std::string& mailbox,
                                        const std::vector<std::string>& uids,
                                        const std::string& target) {
  return bridge::copy_messages_batch(*this, mailbox, uids, target);
}

// uids and flags have the same type, so swapping them still compiles; keep the order mailbox,
// uids, flags in step with the free function.
Status ImapAdapter::set_flags_batch(const std::string& mailbox,
                                    const std::vector<std::string>& uids,
                                    const std::vector<std::string>& flags) {
  return bridge::set_flags_batch(*this, mailbox, uids, flags);
}

Status ImapAdapter::send_message(const SendRequest& request) {
  return bridge::send_message(*this, request);
}

Status ImapAdapter::append_message(const std::string& mailbox, const std::string& raw,
                                   const std::vector<std::string>& flags) {
  return bridge::append_message(*this, mailbox, raw, flags);
}

// Unlike append_message, which takes finished message text, this starts from a SendRequest and
// returns a SavedDraft instead of a bare Status. A nullopt replace_uid names no earlier draft to
// replace.
Result<SavedDraft> ImapAdapter::save_draft(const SendRequest& request,
                                           const std::optional<std::string>& replace_uid) {
  return bridge::save_draft(*this, request, replace_uid);
}

// mailbox comes last here, not first as in the other message operations, and shares its type with
// field, so exchanged arguments would go unnoticed by the compiler.
Result<std::vector<MessageSummary>> ImapAdapter::search_messages(
    const std::string& query, const std::optional<std::string>& field,
    const std::optional<std::string>& mailbox) {
  return bridge::search_messages(*this, query, field, mailbox);
}

// part_id stays text because the word "raw" is accepted beside part numbers; it is checked in the
// free function, not here.
Result<std::string> ImapAdapter::get_attachment(const std::string& mailbox, const std::string& uid,
                                                const std::string& part_id) {
  return bridge::get_attachment(*this, mailbox, uid, part_id);
}

Status ImapAdapter::create_mailbox(const std::string& path) {
  return bridge::create_mailbox(*this, path);
}

// recursive is passed on as given; this method does not look for child mailboxes itself.
Status ImapAdapter::delete_mailbox(const std::string& path, bool recursive) {
  return bridge::delete_mailbox(*this, path, recursive);
}

Status ImapAdapter::rename_mailbox(const std::string& from, const std::string& to) {
  return bridge::rename_mailbox(*this, from, to);
}

Result<std::string> ImapAdapter::get_hierarchy_delimiter() {
  return bridge::get_hierarchy_delimiter(*this);
}

}  // namespace zelvo::bridge
