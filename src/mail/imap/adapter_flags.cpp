/*
 * Changes messages on the server by UID: flag changes and plain copies are one command after a
 * SELECT, while moves and deletes share one longer transfer. Each public operation first turns its
 * UIDs into a set, so a list that cannot be written as one fails before any command goes out. A
 * delete also looks up the trash folder and then becomes a transfer with or without a target. The
 * session work runs inside the adapter's retry, which may call it again, so each attempt starts by
 * selecting the mailbox. Cached rows are dropped only after a transfer has succeeded.
 */
#include "mail/imap/adapter_flags.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "base/ascii.h"
#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "mail/imap/expunge.h"
#include "mail/imap/log.h"
#include "mail/imap/mailbox_names.h"
#include "mail/imap/texts.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// Kept in lower case because they are compared exactly with names that were lower-cased first; the
// order is the order of preference.
constexpr std::array<std::string_view, 7> kTrashNames = {
    "trash",    "deleted items",      "deleted messages", "papierkorb",
    "gelöscht", "gelöschte elemente", "mülleimer",
};

// The UID set of `uids` as a command writes it.
Result<std::string> uid_set(const std::vector<std::string>& uids) {
  auto set = uid_set_text(uids);
  if (!set.ok()) {
    return err(set.error().text());
  }
  return std::move(*set);
}

// "UID COPY <set> <target>".
Result<std::string> copy_command(const std::string& set, const std::string& target) {
  auto quoted = quote_mailbox_name(target);
  if (!quoted.ok()) {
    return err(quoted.error().text());
  }
  return "UID COPY " + set + " " + *quoted;
}

// Selects `mailbox` and runs `command` there; the replies are read and dropped.
Status run_in_mailbox(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::string& command) {
  return adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    // Selected inside the retried function, since a retry can get a session on which this mailbox
    // is not selected.
    auto selected = session.select(mailbox);
    if (!selected.ok()) {
      return std::move(selected).take_error();
    }
    auto r = session.run(command);
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    return {};
  });
}

// "UID STORE <set> FLAGS (...)" on `mailbox`.
Status store_flags(const ImapAdapter& adapter, const std::string& mailbox,
                   const std::vector<std::string>& uids, const std::vector<std::string>& flags) {
  ZELVO_ASSIGN_OR_RETURN(std::string set, uid_set(uids));
  auto list = flag_list_text(flags);
  if (!list.ok()) {
    return err(list.error().text());
  }
  return run_in_mailbox(adapter, mailbox, "UID STORE " + set + " FLAGS " + *list);
}

// What a move and a delete have in common. The set is the text already built from the UIDs, so
// that the copy, the marking and the expunge name the same messages.
struct Transfer {
  std::string mailbox;
  std::string uid_set;
  std::optional<std::string> target;  // none: the messages are removed without a copy
  bool log_copy = false;              // the trace line of a delete's copy to the trash
};

// Select, copy to the target, mark \Deleted, expunge. A copy the server confirmed in an earlier
// attempt is not repeated, so that a retry after a broken session neither copies twice nor flags
// anything before a copy exists.
Status run_transfer(const ImapAdapter& adapter, const Transfer& transfer) {
  std::string copy;
  if (transfer.target) {
    // Built before the retry starts, so a target name that cannot be quoted fails with nothing
    // copied or flagged.
    ZELVO_ASSIGN_OR_RETURN(copy, copy_command(transfer.uid_set, *transfer.target));
  }
  // Lives outside the retried function and so keeps its value between attempts. It starts as true
  // when there is no target, which skips the copy step altogether.
  bool copied = !transfer.target.has_value();
  return adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    auto selected = session.select(transfer.mailbox);
    if (!selected.ok()) {
      return std::move(selected).take_error();
    }
    if (!copied) {
      if (transfer.log_copy) {
        imap_log(fmt::format("[delete_batch] {}: UID COPY {} -> {} (quoted)", transfer.mailbox,
                             transfer.uid_set, *transfer.target));
      }
      auto r = session.run(copy);
      if (!r.ok()) {
        return std::move(r).take_error();
      }
      // Set only after the server confirmed the copy. If marking then fails and the work is
      // retried, the next attempt selects the mailbox again and goes straight to marking.
      copied = true;
    }
    auto marked = mark_deleted(session, transfer.uid_set);
    if (!marked.ok()) {
      return marked;
    }
    return expunge_uids(session, transfer.uid_set);
  });
}

// The cached rows of the UIDs that read as cache keys; whatever the cache does is ignored.
void drop_cached_rows(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::vector<std::string>& uids) {
  std::vector<uint32_t> keys;
  keys.reserve(uids.size());
  for (const auto& uid : uids) {
    // A UID that does not read as a key is passed over, and the remaining ones are still dropped.
    if (auto key = parse_uid_key(uid)) {
      keys.push_back(*key);
    }
  }
  delete_message_rows_task(adapter.id(), mailbox, keys);
}

// Runs the transfer of `uids`, then drops their cached rows of the source mailbox.
Status transfer_and_forget(const ImapAdapter& adapter, const Transfer& transfer,
                           const std::vector<std::string>& uids) {
  Status done = run_transfer(adapter, transfer);
  // After a failed transfer the cached rows stay, as the messages may still be in the source
  // mailbox.
  if (!done.ok()) {
    return done;
  }
  drop_cached_rows(adapter, transfer.mailbox, uids);
  return {};
}

// Matches a whole last segment, not just a suffix: for "trash", both "trash" and "inbox.trash"
// match, while "mytrash" does not because a "y" stands before the name.
bool ends_with_segment(std::string_view key, std::string_view name) {
  if (key == name) {
    return true;
  }
  // Past the size test the key is longer than the name, so there is a character before the suffix
  // to read as the separator.
  if (key.size() <= name.size() || key.substr(key.size() - name.size()) != name) {
    return false;
  }
  char separator = key[key.size() - name.size() - 1];
  return separator == '/' || separator == '.';
}

}  // namespace

bool same_mailbox_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return base::ascii_iequals(a, b);
}

Status set_flags(const ImapAdapter& adapter, const std::string& mailbox, const std::string& uid,
                 const std::vector<std::string>& flags) {
  return store_flags(adapter, mailbox, {uid}, flags);
}

Status set_flags_batch(const ImapAdapter& adapter, const std::string& mailbox,
                       const std::vector<std::string>& uids,
                       const std::vector<std::string>& flags) {
  if (uids.empty()) {
    return {};
  }
  return store_flags(adapter, mailbox, uids, flags);
}

Status delete_message(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::string& uid) {
  return delete_messages_batch(adapter, mailbox, {uid});
}

Status delete_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                             const std::vector<std::string>& uids) {
  if (uids.empty()) {
    return {};
  }
  // The set is built ahead of the trash lookup, so bad UIDs cost no LIST.
  ZELVO_ASSIGN_OR_RETURN(std::string set, uid_set(uids));
  auto trash = resolve_trash_folder(adapter);
  if (!trash.ok()) {
    return std::move(trash).take_error();
  }
  Transfer transfer{mailbox, set, std::nullopt, true};
  // The outer value is the lookup's result, the inner one the folder, which may be absent. When
  // the mailbox is the trash itself, the target stays unset and the transfer goes straight to
  // marking and expunging.
  if (*trash && !same_mailbox_ignoring_ascii_case(**trash, mailbox)) {
    transfer.target = **trash;
  }
  return transfer_and_forget(adapter, transfer, uids);
}

Status move_message(const ImapAdapter& adapter, const std::string& mailbox, const std::string& uid,
                    const std::string& target) {
  return move_messages_batch(adapter, mailbox, {uid}, target);
}

Status move_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                           const std::vector<std::string>& uids, const std::string& target) {
  if (uids.empty()) {
    return {};
  }
  ZELVO_ASSIGN_OR_RETURN(std::string set, uid_set(uids));
  return transfer_and_forget(adapter, Transfer{mailbox, set, target, false}, uids);
}

Status copy_messages_batch(const ImapAdapter& adapter, const std::string& mailbox,
                           const std::vector<std::string>& uids, const std::string& target) {
  if (uids.empty()) {
    return {};
  }
  ZELVO_ASSIGN_OR_RETURN(std::string set, uid_set(uids));
  ZELVO_ASSIGN_OR_RETURN(std::string command, copy_command(set, target));
  return run_in_mailbox(adapter, mailbox, command);
}

Result<std::optional<std::string>> resolve_trash_folder(const ImapAdapter& adapter) {
  auto entries =
      adapter.run_with_retry([](imap::Session& session) { return session.list("", "*"); });
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  return trash_folder_from(*entries);
}

// An attribute anywhere in the list beats a name, so the first pass runs through all entries
// before names are looked at.
std::optional<std::string> trash_folder_from(const std::vector<imap::ListEntry>& entries) {
  for (const auto& entry : entries) {
    for (const auto& attribute : entry.attributes) {
      if (base::ascii_iequals(attribute, "\\Trash")) {
        return entry.name;
      }
    }
  }
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) {
    // Decoded and lower-cased beyond ASCII, so that "Gelöscht" or "MÜLLEIMER" can match. Each key
    // keeps the index of its entry.
    keys.push_back(unicode_lower(decode_mailbox_name(entry.name)));
  }
  // Names are the outer loop, so their order outranks the server's: with "Papierkorb" listed
  // before "INBOX/Trash", the result is "INBOX/Trash", because "trash" is tried first.
  for (std::string_view candidate : kTrashNames) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (ends_with_segment(keys[i], candidate)) {
        // Returns the raw name, not the decoded key, since this is the form later commands send
        // back to the server.
        return entries[i].name;
      }
    }
  }
  return std::nullopt;
}

}  // namespace zelvo::mail
