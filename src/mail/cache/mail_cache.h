// The per-account mail cache: <imap_cache_dir>/<account id>.db, a SQLite file (WAL, 5 s busy
// timeout) holding message headers (`messages`), the bodies of opened messages (`bodies`) and, per
// mailbox, the UIDVALIDITY and highest UID of the last synchronisation that stored headers
// (`mailbox_state`). The address-book cache keeps its own tables in the same file.
//
// The server stays the truth: nothing here reports an error. A cache that cannot be opened is
// absent (callers go on without it), a statement that fails is skipped, and reads degrade to "no
// row" or to defaults. Every statement is a fixed text with numbered parameters.
//
// A MailCache is one connection for one piece of work: open it, use it on this thread, drop it.
// The *_task functions below do exactly that around one operation, for callers that need only
// that one.
//
// Column encodings, the same for every writer and reader:
// - uid: unsigned 32-bit. A UID text is read by parse_uid_key; one that is no such number is
//   stored as 0. A row whose uid column is no integer in range is skipped on reading.
// - from_name / from_email: the first `from` address (two empty texts when there is none); read
//   back as a `from` list of exactly that one address.
// - to_json / cc_json: compact JSON arrays of {"name","email"}; unreadable text reads as [].
// - flags: the names joined by "," ("Seen,Flagged"; no flags is ""); read back split at every ",".
// - has_attachments: 1 or 0; size: the byte count; attachments_json: compact AttachmentInfo array.
// - folded_*: each searched text column as the search compares it (folded_text.h), NULL where
//   folding changes nothing. The file records its layout in mail_cache_version and is brought to
//   the current one in place when opened.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "records/mail_records.h"

namespace zelvo::mail {

// A UID text as a cache key: an optional "+", then decimal digits of a value up to 4294967295.
std::optional<uint32_t> parse_uid_key(std::string_view text);

// The flags column of a list of flag names, and back.
std::string flags_text(const std::vector<std::string>& flags);
std::vector<std::string> flags_from_text(std::string_view text);

// A LIKE pattern matching `text` literally: "\", "%" and "_" are escaped with "\" (the statements
// say ESCAPE '\').
std::string escape_like(std::string_view text);

struct MailboxState {
  uint32_t uid_validity = 0;
  uint32_t highest_uid = 0;
  uint64_t highest_modseq = 0;  // always written as 0
};

class MailCache {
 public:
  // open_mail_cache: creates the cache directory (0700) when missing, opens or creates the file,
  // sets WAL and makes the tables or brings an older file to the current layout. Nothing when the
  // account id is no UUID (it names a file) or the directory or file cannot be opened.
  static std::optional<MailCache> open(const std::string& account_id);

  platform::sqlite::Database& db() { return db_; }

  // --- messages ---
  // INSERT OR REPLACE of each summary under `mailbox`, all in one transaction; a failed row is
  // skipped, a failed commit rolls everything back.
  void upsert_summaries(const std::string& mailbox,
                        const std::vector<records::MessageSummary>& summaries);
  // The message rows and body rows of these UIDs.
  void delete_messages(const std::string& mailbox, const std::vector<uint32_t>& uids);
  // Deletes the message and body rows of every cached UID of the mailbox that is not in
  // `server_uids` (an empty list removes them all). The mailbox_state row stays.
  void prune_vanished(const std::string& mailbox, const std::vector<uint32_t>& server_uids);
  void update_flags(const std::string& mailbox, uint32_t uid,
                    const std::vector<std::string>& flags);
  // The `limit` summaries with the highest UIDs, highest first.
  std::vector<records::MessageSummary> read_newest(const std::string& mailbox, uint32_t limit);

  // --- mailbox state ---
  std::optional<MailboxState> read_mailbox_state(const std::string& mailbox);
  // Writes (uid_validity, highest_uid, modseq) with last_sync = now.
  void write_mailbox_state(const std::string& mailbox, uint32_t uid_validity, uint32_t highest_uid,
                           uint64_t modseq = 0);

  // --- clearing ---
  // The mailbox's messages, bodies and state rows.
  void clear_mailbox(const std::string& mailbox);
  // The same for every mailbox whose name begins with `prefix` (ASCII letters compared without
  // case, as LIKE does).
  void clear_mailbox_prefix(const std::string& prefix);

  // --- bodies ---
  void store_body(const std::string& mailbox, uint32_t uid, const std::string& text_body,
                  const std::string& html_body,
                  const std::vector<records::AttachmentInfo>& attachments);
  // The opened message, when both its messages row and its bodies row exist; bcc and headers are
  // empty lists.
  std::optional<records::MessageDetail> read_message(const std::string& mailbox, uint32_t uid);

 private:
  explicit MailCache(platform::sqlite::Database db) : db_(std::move(db)) {}
  platform::sqlite::Database db_;
};

// Binds the seventeen columns uid, subject, from_name, from_email, to_json, cc_json, date, flags,
// size, has_attachments, preview, folded_subject, folded_from_name, folded_from_email, folded_to,
// folded_cc and folded_preview of a summary to the parameters `first`, `first` + 1, ... in the
// column encodings above.
void bind_summary(platform::sqlite::Statement& stmt, int first,
                  const records::MessageSummary& summary);
// Binds the folded form of each text to the parameters `first`, `first` + 1, ..., leaving NULL
// where folding changes nothing. The statement's bindings must be clear (fresh or reset).
void bind_folded(platform::sqlite::Statement& stmt, int first,
                 std::initializer_list<std::string_view> texts);

// Rows of "SELECT uid, subject, from_name, from_email, to_json, cc_json, date, flags, size,
// has_attachments, preview" (starting at column `first`) as a summary of `mailbox`; nothing when
// the uid column is unreadable.
std::optional<records::MessageSummary> summary_from_row(const platform::sqlite::Statement& row,
                                                        int first, const std::string& mailbox);

// --- one-shot tasks: open the cache, do one thing, close it; nothing happens without a cache ---

// After a UIDVALIDITY change and by the indexing.
void clear_mailbox_task(const std::string& account_id, const std::string& mailbox);
// After a mailbox was deleted or renamed: the mailbox itself, then every mailbox below it, whose
// name begins with the name followed by "/" or by ".".
void delete_mailbox_tree_task(const std::string& account_id, const std::string& mailbox);
// After messages were moved away or deleted.
void delete_message_rows_task(const std::string& account_id, const std::string& mailbox,
                              const std::vector<uint32_t>& uids);
// After a draft was replaced by a new one.
void delete_replaced_draft_task(const std::string& account_id, const std::string& mailbox,
                                uint32_t uid);
// After a message was fetched and parsed.
void store_body_task(const std::string& account_id, const std::string& mailbox, uint32_t uid,
                     const std::string& text_body, const std::string& html_body,
                     const std::vector<records::AttachmentInfo>& attachments);
// An opened message served from the cache, or nothing.
std::optional<records::MessageDetail> load_cached_message_task(const std::string& account_id,
                                                               const std::string& mailbox,
                                                               uint32_t uid);
// The mailbox's state, (0, 0) when there is none or no cache.
MailboxState read_mailbox_state_task(const std::string& account_id, const std::string& mailbox);

}  // namespace zelvo::mail
