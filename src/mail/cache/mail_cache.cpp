/*
 * Keeps an account's message summaries, opened bodies and mailbox sync state in a SQLite file and
 * hands them back as records. Opening a cache migrates the file first, so that later statements
 * can count on the folded columns. On the way in, a summary or body is bound to numbered
 * parameters together with the folded forms of its searched texts; on the way out, rows are
 * decoded column by column, with defaults for most values of the wrong type. Messages and bodies
 * share the key (mailbox, uid), which joins, replacements and single-message deletes go by. Failed
 * writes are dropped without a report.
 */
#include "mail/cache/mail_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/decimal.h"
#include "base/uuid.h"
#include "core/data_dir.h"
#include "mail/cache/folded_text.h"

namespace zelvo::mail {

namespace sqlite = platform::sqlite;

namespace {

// The cache's layout, counted in mail_cache_version. Version 1 added the folded columns: each
// searched text column folded for the search (folded_text.h), NULL where folding changes nothing.
constexpr int64_t kCacheVersion = 1;

// IF NOT EXISTS leaves the tables of an older file untouched, so a new column needs its own ALTER
// as well as its place here. It also needs a higher kCacheVersion: a file already at the current
// version skips this text entirely. The primary keys are what makes INSERT OR REPLACE overwrite a
// row instead of adding a second one.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "  mailbox TEXT NOT NULL,\n"
    "  uid INTEGER NOT NULL,\n"
    "  subject TEXT,\n"
    "  from_name TEXT,\n"
    "  from_email TEXT,\n"
    "  to_json TEXT,\n"
    "  cc_json TEXT,\n"
    "  date TEXT,\n"
    "  flags TEXT,\n"
    "  size INTEGER,\n"
    "  has_attachments INTEGER,\n"
    "  preview TEXT,\n"
    "  folded_subject TEXT,\n"
    "  folded_from_name TEXT,\n"
    "  folded_from_email TEXT,\n"
    "  folded_to TEXT,\n"
    "  folded_cc TEXT,\n"
    "  folded_preview TEXT,\n"
    "  PRIMARY KEY (mailbox, uid)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS mailbox_state (\n"
    "  mailbox TEXT PRIMARY KEY,\n"
    "  uid_validity INTEGER,\n"
    "  highest_uid INTEGER,\n"
    "  highest_modseq INTEGER,\n"
    "  last_sync TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS bodies (\n"
    "  mailbox TEXT NOT NULL,\n"
    "  uid INTEGER NOT NULL,\n"
    "  text_body TEXT,\n"
    "  html_body TEXT,\n"
    "  attachments_json TEXT,\n"
    "  headers_json TEXT,\n"
    "  folded_text TEXT,\n"
    "  folded_html TEXT,\n"
    "  folded_attachments TEXT,\n"
    "  PRIMARY KEY (mailbox, uid)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS mail_cache_version (version INTEGER NOT NULL);";

// A cache of version 0 (tables without the folded columns) brought to version 1 in place.
constexpr const char* kAddFoldedMessages =
    "ALTER TABLE messages ADD COLUMN folded_subject TEXT;\n"
    "ALTER TABLE messages ADD COLUMN folded_from_name TEXT;\n"
    "ALTER TABLE messages ADD COLUMN folded_from_email TEXT;\n"
    "ALTER TABLE messages ADD COLUMN folded_to TEXT;\n"
    "ALTER TABLE messages ADD COLUMN folded_cc TEXT;\n"
    "ALTER TABLE messages ADD COLUMN folded_preview TEXT;\n"
    "UPDATE messages SET folded_subject = zelvo_fold(subject), folded_from_name = "
    "zelvo_fold(from_name), folded_from_email = zelvo_fold(from_email), folded_to = "
    "zelvo_fold(to_json), folded_cc = zelvo_fold(cc_json), folded_preview = zelvo_fold(preview);";
// Like the messages step, this calls zelvo_fold, which must be registered on the same connection
// beforehand. The new columns start as NULL, and the UPDATE then fills them for the rows already
// cached.
constexpr const char* kAddFoldedBodies =
    "ALTER TABLE bodies ADD COLUMN folded_text TEXT;\n"
    "ALTER TABLE bodies ADD COLUMN folded_html TEXT;\n"
    "ALTER TABLE bodies ADD COLUMN folded_attachments TEXT;\n"
    "UPDATE bodies SET folded_text = zelvo_fold(text_body), folded_html = zelvo_fold(html_body), "
    "folded_attachments = zelvo_fold(attachments_json);";

// ?1 is the mailbox, ?2 to ?12 the plain columns and ?13 to ?18 the folded ones. bind_summary
// counts its parameters in this order, so the two must change together.
constexpr const char* kUpsertSummary =
    "INSERT OR REPLACE INTO messages (mailbox, uid, subject, from_name, from_email, to_json, "
    "cc_json, date, flags, size, has_attachments, preview, folded_subject, folded_from_name, "
    "folded_from_email, folded_to, folded_cc, folded_preview)\n"
    "  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

// zelvo_fold(text): folded_text of a text value, NULL for anything else or where folding changes
// nothing.
void fold_function(sqlite3_context* context, int, sqlite3_value** argv) {
  // A NULL column arrives here as a non-text value and stays NULL, so the migration can fold whole
  // columns without a WHERE clause.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_null(context);
    return;
  }
  // The text is fetched before its byte count: sqlite3_value_text may convert the value to UTF-8,
  // and sqlite3_value_bytes then gives the length of that converted form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // The value is known to be text, so a null pointer here means that SQLite ran out of memory.
  // Raising the error fails the UPDATE, and with it the migration, instead of recording NULL as if
  // folding had changed nothing.
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  auto folded =
      folded_text(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
  if (!folded) {
    sqlite3_result_null(context);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because `folded` is destroyed
  // when this function returns.
  sqlite3_result_text(context, folded->data(), static_cast<int>(folded->size()), SQLITE_TRANSIENT);
}

// The version the file records; 0 for a file of the first layout (or a new one).
int64_t stored_version(sqlite::Database& db) {
  // Preparing fails when the table does not exist, which is how a file of the first layout or a
  // new one comes to read as 0.
  auto stmt = db.prepare("SELECT max(version) FROM mail_cache_version");
  if (!stmt.ok()) return 0;
  auto row = stmt->step();
  // max() over an empty table still yields one row, holding NULL, so the type check is what turns
  // a table without a version into 0.
  if (!row.ok() || !*row || stmt->column_type(0) != SQLITE_INTEGER) return 0;
  return stmt->column_int(0);
}

// Preparing is enough for the answer, since SQLite resolves column names at that point; the query
// is never stepped. Any other failure to prepare also reads as a missing column.
bool has_column(sqlite::Database& db, std::string_view select) {
  return db.prepare(select).ok();
}

// Inside the migration's transaction: the tables of this version, made or extended.
Status upgrade(sqlite::Database& db) {
  ZELVO_RETURN_IF_ERROR(db.exec(kSchema));
  // In a new file kSchema has just made both tables with their folded columns, so this block is
  // skipped. In a version 0 file the CREATE statements passed over the existing tables, and the
  // probes find the columns missing.
  if (!has_column(db, "SELECT folded_subject FROM messages LIMIT 0") ||
      !has_column(db, "SELECT folded_text FROM bodies LIMIT 0")) {
    // Registered functions belong to the connection and are not stored in the file, so each
    // connection that migrates has to register its own before the UPDATE statements run.
    if (sqlite3_create_function_v2(db.handle(), "zelvo_fold", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   fold_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return err(db.last_error());
    }
    // Each table is probed separately because SQLite rejects an ADD COLUMN for a name that exists:
    // a file with an old messages table but no bodies table gets bodies complete from kSchema and
    // needs only the first step.
    if (!has_column(db, "SELECT folded_subject FROM messages LIMIT 0")) {
      ZELVO_RETURN_IF_ERROR(db.exec(kAddFoldedMessages));
    }
    if (!has_column(db, "SELECT folded_text FROM bodies LIMIT 0")) {
      ZELVO_RETURN_IF_ERROR(db.exec(kAddFoldedBodies));
    }
  }
  // Deleting before inserting leaves exactly one version row. This comes last, within the same
  // transaction as the table changes, so the version is never recorded without the columns it
  // promises.
  auto stmt = db.prepare("INSERT INTO mail_cache_version (version) VALUES (?1)");
  if (!stmt.ok()) return std::move(stmt).take_error();
  ZELVO_RETURN_IF_ERROR(db.exec("DELETE FROM mail_cache_version"));
  return stmt->bind(1, kCacheVersion).run();
}

// Brings the file to this version in one transaction, so that a migration cut short (a kill, a
// full disk) leaves the file as it was and the next open starts it again.
Status migrate(sqlite::Database& db) {
  // This first look spares an up-to-date file the write lock on each open. A file with a higher
  // version passes too and is left as it is.
  if (stored_version(db) >= kCacheVersion) return {};
  // IMMEDIATE takes the write lock now and not at the first write, so the version read next cannot
  // be changed by another connection before the commit.
  ZELVO_RETURN_IF_ERROR(db.exec("BEGIN IMMEDIATE"));
  // Another connection may have migrated the file while this one waited for the lock.
  Status done = stored_version(db) >= kCacheVersion ? Status{} : upgrade(db);
  // A failed COMMIT takes the same path as a failed upgrade: the transaction is rolled back and
  // the error returned, so that open() gives no cache.
  if (done.ok()) done = db.exec("COMMIT");
  if (!done.ok()) {
    (void)db.exec("ROLLBACK");  // fails only when SQLite already rolled back on its own
  }
  return done;
}

// A text column: NULL or any other type reads as the empty text.
std::string text_column(const sqlite::Statement& row, int index) {
  return row.column_type(index) == SQLITE_TEXT ? row.column_text(index) : std::string();
}

// The range is checked before the cast, which would otherwise wrap: 4294967296 would become UID 0
// and -1 would become 4294967295, each possibly naming another message.
std::optional<uint32_t> u32_column(const sqlite::Statement& row, int index) {
  if (row.column_type(index) != SQLITE_INTEGER) return std::nullopt;
  int64_t v = row.column_int(index);
  if (v < 0 || v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Text that does not parse gives an empty list, so one damaged column does not cost the whole row.
std::vector<records::Address> addresses_column(const sqlite::Statement& row, int index) {
  auto list = records::address_list_from_json(text_column(row, index));
  return list.ok() ? std::move(list).value() : std::vector<records::Address>{};
}

std::vector<records::AttachmentInfo> attachments_column(const sqlite::Statement& row, int index) {
  auto list = records::attachment_infos_from_json(text_column(row, index));
  return list.ok() ? std::move(list).value() : std::vector<records::AttachmentInfo>{};
}

// `mailbox` is simply the text bound to ?1; clear_mailbox_prefix passes a LIKE pattern in its
// place.
void run_ignoring(sqlite::Database& db, std::string_view sql, const std::string& mailbox) {
  auto stmt = db.prepare(sql);
  if (stmt.ok()) {
    (void)stmt->bind(1, mailbox).run();
  }
}

// The two deletes of one message's rows, prepared once for a run of UIDs.
class RowDeleter {
 public:
  // Keeps a reference to `mailbox`, so the string must outlive this object. If one of the two
  // statements cannot be prepared, the other is still used.
  RowDeleter(sqlite::Database& db, const std::string& mailbox) : mailbox_(mailbox) {
    for (std::string_view sql : {"DELETE FROM messages WHERE mailbox = ?1 AND uid = ?2",
                                 "DELETE FROM bodies WHERE mailbox = ?1 AND uid = ?2"}) {
      auto stmt = db.prepare(sql);
      if (stmt.ok()) statements_.push_back(std::move(stmt).value());
    }
  }

  void remove(uint32_t uid) {
    for (auto& stmt : statements_) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset has to come before the binds for every UID after the first.
      stmt.reset();
      (void)stmt.bind(1, mailbox_).bind(2, static_cast<int64_t>(uid)).run();
    }
  }

 private:
  const std::string& mailbox_;
  std::vector<sqlite::Statement> statements_;
};

}  // namespace

std::optional<uint32_t> parse_uid_key(std::string_view text) {
  // The number is parsed as 64 bits and then narrowed, so "4294967295" is accepted, while
  // "4294967296" parses but is refused here.
  auto value = base::parse_decimal_u64(text);
  if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::string flags_text(const std::vector<std::string>& flags) {
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (i > 0) out += ',';
    out += flags[i];
  }
  return out;
}

// Undoes flags_text for names that contain no comma. Empty pieces are kept: "Seen,,Flagged" gives
// three names, the middle one empty.
std::vector<std::string> flags_from_text(std::string_view text) {
  std::vector<std::string> flags;
  // Without this check the empty text, which stands for no flags, would come back as a list with
  // one empty name.
  if (text.empty()) return flags;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // For the last name `comma` is npos, and the huge length that results is cut by substr to the
    // end of the text. With "Seen,Flagged" the first round takes 4 characters from 0, the second
    // everything from 5.
    flags.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return flags;
}

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    // The backslash must be escaped along with the wildcards, being the escape character itself:
    // "a_b\c" becomes "a\_b\\c".
    if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
    out += ch;
  }
  return out;
}

std::optional<MailCache> MailCache::open(const std::string& account_id) {
  // The id becomes part of a file name, and the UUID form leaves no room for a path separator or
  // "..".
  if (!base::is_uuid_text(account_id)) return std::nullopt;
  const std::filesystem::path dir = core::imap_cache_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::nullopt;
  ::chmod(dir.c_str(), 0700);
  // The 5000 ms busy timeout is what lets migrate wait for another connection's lock. WAL is
  // switched on before migrate because SQLite cannot enter that mode inside a transaction.
  auto db = sqlite::Database::open((dir / (account_id + ".db")).string(), 5000);
  if (!db.ok()) return std::nullopt;
  // A cache whose tables cannot be made or brought to this version (a file that is no database, a
  // full disk) is no cache.
  if (!db->exec("PRAGMA journal_mode=WAL;") || !migrate(*db)) return std::nullopt;
  return MailCache(std::move(db).value());
}

void MailCache::upsert_summaries(const std::string& mailbox,
                                 const std::vector<records::MessageSummary>& summaries) {
  // SQLite does not nest transactions: when the caller already holds one open through db(), this
  // BEGIN fails and nothing is stored.
  if (!db_.exec("BEGIN DEFERRED").ok()) return;
  auto stmt = db_.prepare(kUpsertSummary);
  if (stmt.ok()) {
    for (const auto& s : summaries) {
      // The reset must also clear the previous row's bindings, because bind_folded leaves some
      // parameters unbound. A folded subject left over from one message would otherwise be stored
      // with the next.
      stmt->reset();
      stmt->bind(1, mailbox);
      bind_summary(*stmt, 2, s);
      (void)stmt->run();
    }
  }
  // Reached even when the prepare failed, so that the transaction opened above is closed in every
  // case.
  if (!db_.exec("COMMIT").ok()) {
    (void)db_.exec("ROLLBACK");
  }
}

void MailCache::delete_messages(const std::string& mailbox, const std::vector<uint32_t>& uids) {
  RowDeleter deleter(db_, mailbox);
  for (uint32_t uid : uids) {
    deleter.remove(uid);
  }
}

void MailCache::prune_vanished(const std::string& mailbox,
                               const std::vector<uint32_t>& server_uids) {
  auto stmt = db_.prepare("SELECT uid FROM messages WHERE mailbox = ?1 ORDER BY uid");
  if (!stmt.ok()) return;
  stmt->bind(1, mailbox);
  std::vector<uint32_t> cached;
  // The UIDs are collected before anything is deleted, so the table does not change under the
  // running query. A read error ends the list early, which leaves some vanished rows in place but
  // removes none that the server still has.
  for (;;) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    if (auto uid = u32_column(*stmt, 0)) cached.push_back(*uid);
  }
  // binary_search needs sorted input and the caller's list may come in any order, so a copy is
  // sorted. With 3, 5 and 9 cached and 9, 3 from the server, only 5 is deleted.
  std::vector<uint32_t> server = server_uids;
  std::sort(server.begin(), server.end());
  RowDeleter deleter(db_, mailbox);
  for (uint32_t uid : cached) {
    if (!std::binary_search(server.begin(), server.end(), uid)) {
      deleter.remove(uid);
    }
  }
}

void MailCache::update_flags(const std::string& mailbox, uint32_t uid,
                             const std::vector<std::string>& flags) {
  // Touches the flags column alone, which has no folded counterpart to keep in step. A message
  // that is not cached matches no row, and nothing is added for it.
  auto stmt = db_.prepare("UPDATE messages SET flags = ?1 WHERE mailbox = ?2 AND uid = ?3");
  if (stmt.ok()) {
    (void)stmt->bind(1, flags_text(flags))
        .bind(2, mailbox)
        .bind(3, static_cast<int64_t>(uid))
        .run();
  }
}

void bind_summary(sqlite::Statement& stmt, int first, const records::MessageSummary& s) {
  // An empty address stands in when there is no sender. It is a named local so that the `sender`
  // reference stays valid to the end of the function.
  const records::Address none;
  const records::Address& sender = s.from.empty() ? none : s.from.front();
  const std::string to = records::address_list_to_json(s.to);
  const std::string cc = records::address_list_to_json(s.cc);
  stmt.bind(first, static_cast<int64_t>(parse_uid_key(s.uid).value_or(0)))
      .bind(first + 1, s.subject)
      .bind(first + 2, sender.name)
      .bind(first + 3, sender.email)
      .bind(first + 4, to)
      .bind(first + 5, cc)
      .bind(first + 6, s.date)
      .bind(first + 7, flags_text(s.flags))
      .bind(first + 8, static_cast<int64_t>(s.size))
      .bind(first + 9, static_cast<int64_t>(s.has_attachments ? 1 : 0))
      .bind(first + 10, s.preview);
  // Eleven plain columns take `first` to `first` + 10, so the folded ones start at `first` + 11:
  // 13 when upsert_summaries passes 2. The order of the list must follow the folded columns of the
  // statement.
  bind_folded(stmt, first + 11, {s.subject, sender.name, sender.email, to, cc, s.preview});
}

void bind_folded(sqlite::Statement& stmt, int first,
                 std::initializer_list<std::string_view> texts) {
  int index = first;
  for (std::string_view text : texts) {
    // A parameter left unbound is NULL: the search then reads the text itself.
    if (auto folded = folded_text(text)) stmt.bind(index, *folded);
    // The index advances for unchanged texts too, keeping each text at its own parameter: with
    // `first` 13, an ASCII subject leaves ?13 NULL and the sender's name still goes to ?14.
    ++index;
  }
}

std::optional<records::MessageSummary> summary_from_row(const sqlite::Statement& row, int first,
                                                        const std::string& mailbox) {
  // The UID identifies the message to callers, so it is the one column without a default; a row
  // lacking a readable one is dropped whole.
  auto uid = u32_column(row, first);
  if (!uid) return std::nullopt;
  records::MessageSummary s;
  s.uid = std::to_string(*uid);
  s.mailbox = mailbox;
  s.subject = text_column(row, first + 1);
  s.from = {records::Address{text_column(row, first + 2), text_column(row, first + 3)}};
  s.to = addresses_column(row, first + 4);
  s.cc = addresses_column(row, first + 5);
  s.date = text_column(row, first + 6);
  s.flags = flags_from_text(text_column(row, first + 7));
  s.size = row.column_type(first + 8) == SQLITE_INTEGER
               ? static_cast<uint64_t>(row.column_int(first + 8))
               : 0;
  s.has_attachments =
      row.column_type(first + 9) == SQLITE_INTEGER && row.column_int(first + 9) != 0;
  s.preview = text_column(row, first + 10);
  return s;
}

std::vector<records::MessageSummary> MailCache::read_newest(const std::string& mailbox,
                                                            uint32_t limit) {
  std::vector<records::MessageSummary> out;
  auto stmt = db_.prepare(
      "SELECT uid, subject, from_name, from_email, to_json, cc_json, date, flags, size, "
      "has_attachments, preview\n"
      "  FROM messages WHERE mailbox = ?1 ORDER BY uid DESC LIMIT ?2");
  if (!stmt.ok()) return out;
  stmt->bind(1, mailbox).bind(2, static_cast<int64_t>(limit));
  for (;;) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    // A row skipped here has already counted towards LIMIT, so the result can be shorter than
    // `limit` even when more messages are cached.
    if (auto s = summary_from_row(*stmt, 0, mailbox)) out.push_back(std::move(*s));
  }
  return out;
}

std::optional<MailboxState> MailCache::read_mailbox_state(const std::string& mailbox) {
  auto stmt = db_.prepare(
      "SELECT uid_validity, highest_uid, highest_modseq FROM mailbox_state WHERE mailbox = ?1");
  if (!stmt.ok()) return std::nullopt;
  stmt->bind(1, mailbox);
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto validity = u32_column(*stmt, 0);
  auto highest = u32_column(*stmt, 1);
  // Without both values the row counts as absent, since a highest UID means nothing apart from the
  // UIDVALIDITY it was seen under.
  if (!validity || !highest) return std::nullopt;
  MailboxState state{*validity, *highest, 0};
  // An unreadable modseq falls back to 0 and does not discard the state. A value of 2^63 or more
  // is stored as a negative integer by write_mailbox_state, so it also reads back as 0.
  if (stmt->column_type(2) == SQLITE_INTEGER && stmt->column_int(2) >= 0) {
    state.highest_modseq = static_cast<uint64_t>(stmt->column_int(2));
  }
  return state;
}

void MailCache::write_mailbox_state(const std::string& mailbox, uint32_t uid_validity,
                                    uint32_t highest_uid, uint64_t modseq) {
  // The whole row is replaced, so the caller passes all values each time; leaving out `modseq`
  // sets the stored one to 0. SQLite's datetime('now') is in UTC.
  auto stmt = db_.prepare(
      "INSERT OR REPLACE INTO mailbox_state (mailbox, uid_validity, highest_uid, highest_modseq, "
      "last_sync)\n"
      "  VALUES (?1, ?2, ?3, ?4, datetime('now'))");
  if (stmt.ok()) {
    (void)stmt->bind(1, mailbox)
        .bind(2, static_cast<int64_t>(uid_validity))
        .bind(3, static_cast<int64_t>(highest_uid))
        .bind(4, static_cast<int64_t>(modseq))
        .run();
  }
}

void MailCache::clear_mailbox(const std::string& mailbox) {
  // The three deletes are independent statements: one that fails does not stop the next, and they
  // are not atomic unless the caller has opened a transaction.
  run_ignoring(db_, "DELETE FROM messages WHERE mailbox = ?1", mailbox);
  run_ignoring(db_, "DELETE FROM bodies WHERE mailbox = ?1", mailbox);
  run_ignoring(db_, "DELETE FROM mailbox_state WHERE mailbox = ?1", mailbox);
}

void MailCache::clear_mailbox_prefix(const std::string& prefix) {
  // Only the "%" added here acts as a wildcard. The prefix "Work_1/" gives "Work\_1/%", which does
  // not match "WorkX1/a" as a bare "_" would. An empty prefix gives "%" and clears every mailbox.
  const std::string pattern = escape_like(prefix) + "%";
  run_ignoring(db_, "DELETE FROM messages WHERE mailbox LIKE ?1 ESCAPE '\\'", pattern);
  run_ignoring(db_, "DELETE FROM bodies WHERE mailbox LIKE ?1 ESCAPE '\\'", pattern);
  run_ignoring(db_, "DELETE FROM mailbox_state WHERE mailbox LIKE ?1 ESCAPE '\\'", pattern);
}

void MailCache::store_body(const std::string& mailbox, uint32_t uid, const std::string& text_body,
                           const std::string& html_body,
                           const std::vector<records::AttachmentInfo>& attachments) {
  auto stmt = db_.prepare(
      "INSERT OR REPLACE INTO bodies (mailbox, uid, text_body, html_body, attachments_json, "
      "folded_text, folded_html, folded_attachments)\n"
      "  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (stmt.ok()) {
    const std::string attachments_json = records::attachment_infos_to_json(attachments);
    stmt->bind(1, mailbox)
        .bind(2, static_cast<int64_t>(uid))
        .bind(3, text_body)
        .bind(4, html_body)
        .bind(5, attachments_json);
    // The statement is freshly prepared, so a folded parameter that bind_folded skips is NULL as
    // required. The three texts follow the order of ?6 to ?8.
    bind_folded(*stmt, 6, {text_body, html_body, attachments_json});
    (void)stmt->run();
  }
}

std::optional<records::MessageDetail> MailCache::read_message(const std::string& mailbox,
                                                              uint32_t uid) {
  // The inner join yields no row when either half is missing, so a message whose headers are
  // cached but whose body was never stored reads as nothing, not as a message with an empty body.
  auto stmt = db_.prepare(
      "SELECT m.subject, m.from_name, m.from_email, m.to_json, m.cc_json, m.date, m.flags, "
      "m.size,\n"
      "  b.text_body, b.html_body, b.attachments_json\n"
      "  FROM messages m JOIN bodies b ON m.mailbox = b.mailbox AND m.uid = b.uid\n"
      "  WHERE m.mailbox = ?1 AND m.uid = ?2");
  if (!stmt.ok()) return std::nullopt;
  stmt->bind(1, mailbox).bind(2, static_cast<int64_t>(uid));
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  records::MessageDetail d;
  d.uid = std::to_string(uid);
  d.mailbox = mailbox;
  d.subject = text_column(*stmt, 0);
  d.from = {records::Address{text_column(*stmt, 1), text_column(*stmt, 2)}};
  d.to = addresses_column(*stmt, 3);
  d.cc = addresses_column(*stmt, 4);
  d.date = text_column(*stmt, 5);
  d.flags = flags_from_text(text_column(*stmt, 6));
  // Body columns start at index 8, after the eight message columns 0 to 7; a change to the SELECT
  // list shifts these numbers.
  d.text_body = text_column(*stmt, 8);
  d.html_body = text_column(*stmt, 9);
  d.attachments = attachments_column(*stmt, 10);
  return d;
}

}  // namespace zelvo::mail
