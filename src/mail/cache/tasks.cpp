// The one-shot cache tasks: each opens the account's cache, does its one piece of work and closes
// the connection again; without a cache nothing happens.
#include "mail/cache/mail_cache.h"

namespace zelvo::mail {

void clear_mailbox_task(const std::string& account_id, const std::string& mailbox) {
  if (auto cache = MailCache::open(account_id)) {
    cache->clear_mailbox(mailbox);
  }
}

// The hierarchy separator is not passed in, so "/" and "." are both tried. For "Work" the prefixes
// are "Work/" and "Work."; "Workshop" starts with neither, though it does start with a bare
// "Work".
void delete_mailbox_tree_task(const std::string& account_id, const std::string& mailbox) {
  if (auto cache = MailCache::open(account_id)) {
    cache->clear_mailbox(mailbox);
    cache->clear_mailbox_prefix(mailbox + "/");
    cache->clear_mailbox_prefix(mailbox + ".");
  }
}

void delete_message_rows_task(const std::string& account_id, const std::string& mailbox,
                              const std::vector<uint32_t>& uids) {
  if (auto cache = MailCache::open(account_id)) {
    cache->delete_messages(mailbox, uids);
  }
}

// Wraps the one UID in a list and takes the same path as delete_message_rows_task.
void delete_replaced_draft_task(const std::string& account_id, const std::string& mailbox,
                                uint32_t uid) {
  if (auto cache = MailCache::open(account_id)) {
    cache->delete_messages(mailbox, {uid});
  }
}

// Nothing is returned, so the caller does not learn whether the body was stored.
void store_body_task(const std::string& account_id, const std::string& mailbox, uint32_t uid,
                     const std::string& text_body, const std::string& html_body,
                     const std::vector<records::AttachmentInfo>& attachments) {
  if (auto cache = MailCache::open(account_id)) {
    cache->store_body(mailbox, uid, text_body, html_body, attachments);
  }
}

// An account whose cache does not open also gives nullopt, so the answer means "not available from
// the cache" and says nothing about the server.
std::optional<records::MessageDetail> load_cached_message_task(const std::string& account_id,
                                                               const std::string& mailbox,
                                                               uint32_t uid) {
  if (auto cache = MailCache::open(account_id)) {
    return cache->read_message(mailbox, uid);
  }
  return std::nullopt;
}

// A default MailboxState is the answer both when no cache opens and when the read finds no state,
// so callers have one case to handle.
MailboxState read_mailbox_state_task(const std::string& account_id, const std::string& mailbox) {
  if (auto cache = MailCache::open(account_id)) {
    if (auto state = cache->read_mailbox_state(mailbox)) {
      return *state;
    }
  }
  return {};
}

}  // namespace zelvo::mail
