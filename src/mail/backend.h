// The per-account mail interface through which every imap_* command reaches a mail server.
// Operations block the calling pool thread until their result or error text is in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "records/mail_records.h"

namespace zelvo::mail {

using records::MailboxInfo;
using records::MessageDetail;
using records::MessageSummary;
using records::SendRequest;

// The stored draft of save_draft.
struct SavedDraft {
  // Names the draft only together with the mailbox below, as an IMAP UID is unique just within its
  // mailbox.
  std::string uid;
  std::string mailbox;
};

// Each method is pure virtual, so an implementation must supply them all. Methods with something
// to return give a Result, the others a Status that holds only success or an error.
class MailBackend {
 public:
  virtual ~MailBackend() = default;

  virtual Result<std::vector<MailboxInfo>> list_mailboxes() = 0;
  // No start_uid is a different request from an empty one; an implementation must test the
  // optional before using it.
  virtual Result<std::vector<MessageSummary>> list_messages(
      const std::string& mailbox, const std::optional<std::string>& start_uid, uint32_t limit) = 0;
  virtual Result<MessageDetail> get_message(const std::string& mailbox, const std::string& uid) = 0;
  virtual Status set_flags(const std::string& mailbox, const std::string& uid,
                           const std::vector<std::string>& flags) = 0;
  virtual Status delete_message(const std::string& mailbox, const std::string& uid) = 0;
  // One Status covers the whole list, with no field for the uids already handled when an error
  // came.
  virtual Status delete_messages_batch(const std::string& mailbox,
                                       const std::vector<std::string>& uids) = 0;
  virtual Status move_message(const std::string& mailbox, const std::string& uid,
                              const std::string& target) = 0;
  // Source and target are both plain strings, so swapped arguments still compile: the source comes
  // first.
  virtual Status move_messages_batch(const std::string& mailbox,
                                     const std::vector<std::string>& uids,
                                     const std::string& target) = 0;
  virtual Status copy_messages_batch(const std::string& mailbox,
                                     const std::vector<std::string>& uids,
                                     const std::string& target) = 0;
  virtual Status set_flags_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                                 const std::vector<std::string>& flags) = 0;
  virtual Status send_message(const SendRequest& request) = 0;
  // Takes the finished message text, whereas send_message and save_draft take the fields to build
  // one from.
  virtual Status append_message(const std::string& mailbox, const std::string& raw,
                                const std::vector<std::string>& flags) = 0;
  // A stored IMAP message cannot be edited, so a changed draft is a new message with a new uid.
  // The uid returned here is the one to pass as replace_uid next time.
  virtual Result<SavedDraft> save_draft(const SendRequest& request,
                                        const std::optional<std::string>& replace_uid) = 0;
  // Here the mailbox comes last and may be absent. It has the same type as field, so the compiler
  // does not catch a mix-up.
  virtual Result<std::vector<MessageSummary>> search_messages(
      const std::string& query, const std::optional<std::string>& field,
      const std::optional<std::string>& mailbox) = 0;
  // The string may hold zero bytes; use its size, not c_str().
  virtual Result<std::string> get_attachment(const std::string& mailbox, const std::string& uid,
                                             const std::string& part_id) = 0;
  virtual Status create_mailbox(const std::string& path) = 0;
  virtual Status delete_mailbox(const std::string& path, bool recursive) = 0;
  virtual Status rename_mailbox(const std::string& from, const std::string& to) = 0;
  // Servers differ in it ("/" or "."), so nested mailbox paths should be joined with this answer,
  // not a fixed character.
  virtual Result<std::string> get_hierarchy_delimiter() = 0;
};

}  // namespace zelvo::mail
