/*
 * Brings one mailbox of the cache in line with what the server reported, in two stages.
 * HeaderStaging collects new headers in a temporary table under a transaction of its own;
 * commit_sync ends that transaction and, under a second one, lets write_sync clear, compare, copy,
 * refresh flags and prune. Both stages must use the same connection, because a temporary table is
 * visible just to the connection that made it. Staging failures are remembered rather than
 * returned, and commit_sync checks them before it touches the cache tables.
 */
#include "mail/cache/sync.h"

#include <algorithm>

namespace zelvo::mail {

namespace sqlite = platform::sqlite;

namespace {

constexpr const char* kStagingTable =
    "CREATE TEMP TABLE IF NOT EXISTS staged_headers (uid INTEGER PRIMARY KEY, subject TEXT, "
    "from_name TEXT, from_email TEXT, to_json TEXT, cc_json TEXT, date TEXT, flags TEXT, "
    "size INTEGER, has_attachments INTEGER, preview TEXT, folded_subject TEXT, "
    "folded_from_name TEXT, folded_from_email TEXT, folded_to TEXT, folded_cc TEXT, "
    "folded_preview TEXT)";

constexpr const char* kStageHeader =
    "INSERT OR REPLACE INTO temp.staged_headers (uid, subject, from_name, from_email, to_json, "
    "cc_json, date, flags, size, has_attachments, preview, folded_subject, folded_from_name, "
    "folded_from_email, folded_to, folded_cc, folded_preview)\n"
    "  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

constexpr const char* kCopyStaged =
    "INSERT OR REPLACE INTO messages (mailbox, uid, subject, from_name, from_email, to_json, "
    "cc_json, date, flags, size, has_attachments, preview, folded_subject, folded_from_name, "
    "folded_from_email, folded_to, folded_cc, folded_preview)\n"
    "  SELECT ?1, uid, subject, from_name, from_email, to_json, cc_json, date, flags, size, "
    "has_attachments, preview, folded_subject, folded_from_name, folded_from_email, folded_to, "
    "folded_cc, folded_preview FROM temp.staged_headers";

Unexpected<Error> cache_error(const std::string& text) {
  return err("mail cache: " + text);
}

// Runs a statement whose one parameter ?1 is the mailbox.
Status run_bound(sqlite::Database& db, std::string_view sql, const std::string& mailbox) {
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return std::move(stmt).take_error();
  return stmt->bind(1, mailbox).run();
}

// Collected while the cached rows are read and applied by write_sync afterwards, so the table is
// not changed while it is being walked.
struct CachedChanges {
  std::vector<std::pair<uint32_t, std::string>> flag_updates;
  std::vector<uint32_t> vanished;
};

// One pass over the mailbox's cached rows in UID order against the server's flags and UIDs (put
// in UID order here; servers mostly send them so already).
CachedChanges compare_with_server(sqlite::Database& db, SyncOutcome& outcome) {
  CachedChanges changes;
  auto& flags = outcome.flags;
  auto by_uid = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(flags.begin(), flags.end(), by_uid)) {
    std::stable_sort(flags.begin(), flags.end(), by_uid);
  }
  static const std::vector<uint32_t> kNone;
  if (outcome.server_uids &&
      !std::is_sorted(outcome.server_uids->begin(), outcome.server_uids->end())) {
    std::sort(outcome.server_uids->begin(), outcome.server_uids->end());
  }
  // An absent list and an empty one differ: with none given nothing is pruned, while an empty one
  // makes each row that reaches the check below count as vanished.
  const std::vector<uint32_t>& server = outcome.server_uids ? *outcome.server_uids : kNone;
  auto stmt = db.prepare("SELECT uid, flags FROM messages WHERE mailbox = ?1 ORDER BY uid");
  if (!stmt.ok()) return changes;
  stmt->bind(1, outcome.mailbox);
  auto next_flag = flags.begin();
  auto next_server = server.begin();
  for (;;) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    if (stmt->column_type(0) != SQLITE_INTEGER) continue;
    int64_t key = stmt->column_int(0);
    if (key < 0 || key > UINT32_MAX) continue;
    auto uid = static_cast<uint32_t>(key);
    // Both sides ascend, so each search can start where the last one stopped. It stays on the
    // first entry of the UID, from which the loop below reaches any duplicates.
    next_flag = std::lower_bound(next_flag, flags.end(), uid,
                                 [](const auto& pair, uint32_t u) { return pair.first < u; });
    if (next_flag != flags.end() && next_flag->first == uid) {
      const std::string cached = stmt->column_type(1) == SQLITE_TEXT ? stmt->column_text(1) : "";
      // Each pair applies in turn, so the last one of a UID the server sent twice wins.
      for (auto it = next_flag; it != flags.end() && it->first == uid; ++it) {
        if (it->second != cached) changes.flag_updates.emplace_back(uid, it->second);
      }
    }
    if (outcome.server_uids) {
      next_server = std::lower_bound(next_server, server.end(), uid);
      // With 3, 5 and 9 cached and 3 and 9 on the server, the search for 5 stops at 9, so 5 is
      // recorded as vanished; the search for 9 then starts there and finds it.
      if (next_server == server.end() || *next_server != uid) {
        changes.vanished.push_back(uid);
      }
    }
  }
  return changes;
}

}  // namespace

// The table belongs to the connection, not to this object, so IF NOT EXISTS may find an earlier
// staging with its rows; that is why the constructor ends by emptying it.
HeaderStaging::HeaderStaging(MailCache& cache) : cache_(cache) {
  if (auto made = cache_.db().exec(kStagingTable); !made.ok()) {
    unusable_ = made.error();
    return;
  }
  auto insert = cache_.db().prepare(kStageHeader);
  auto update = cache_.db().prepare("UPDATE temp.staged_headers SET flags = ?1 WHERE uid = ?2");
  if (!insert.ok() || !update.ok()) {
    unusable_ = !insert.ok() ? insert.error() : update.error();
    return;
  }
  // The two statements are set together or not at all, and add and set_flags do nothing without
  // them. The reason stays in unusable_, which restart does not clear.
  insert_.emplace(std::move(insert).value());
  update_flags_.emplace(std::move(update).value());
  (void)cache_.db().exec("DELETE FROM temp.staged_headers");
}

// A transaction still open here was never finished. Left open, it would make the next BEGIN on
// this connection fail, as SQLite does not nest transactions.
HeaderStaging::~HeaderStaging() {
  if (open_) {
    (void)cache_.db().exec("ROLLBACK");
  }
}

void HeaderStaging::restart() {
  if (open_) {
    (void)cache_.db().exec("ROLLBACK");
    open_ = false;
  }
  (void)cache_.db().exec("DELETE FROM temp.staged_headers");
  count_ = 0;
  highest_.reset();
  failure_.reset();
}

void HeaderStaging::add(const records::MessageSummary& s) {
  if (!insert_) return;
  // The staging writes touch only the temporary table, so this transaction takes no lock on the
  // cache file itself.
  if (!open_) {
    // Opened by the first add, so a synchronisation without new headers starts no staging
    // transaction. If BEGIN fails, the inserts still run, each committed on its own.
    open_ = cache_.db().exec("BEGIN").ok();
  }
  insert_->reset();
  bind_summary(*insert_, 1, s);
  if (auto ran = insert_->run(); !ran.ok()) {
    if (!failure_) failure_ = ran.error();
    return;
  }
  // Counts successful inserts, so a UID staged twice counts twice; write_sync asks just whether
  // the count is above zero.
  ++count_;
  if (auto key = parse_uid_key(s.uid)) {
    highest_ = std::max(highest_.value_or(0), *key);
  }
}

void HeaderStaging::set_flags(uint32_t uid, const std::string& flags) {
  if (!update_flags_) return;
  update_flags_->reset();
  if (auto ran = update_flags_->bind(1, flags).bind(2, static_cast<int64_t>(uid)).run();
      !ran.ok() && !failure_) {
    failure_ = ran.error();
  }
}

void HeaderStaging::finish() {
  if (open_) {
    if (auto done = cache_.db().exec("COMMIT"); !done.ok()) {
      (void)cache_.db().exec("ROLLBACK");  // the failure is kept and reported by commit_sync
      // The rollback took the staged rows away, so the values that describe them go too.
      count_ = 0;
      highest_.reset();
      if (!failure_) failure_ = done.error();
    }
    open_ = false;
  }
}

namespace {

// The writes of commit_sync inside its transaction; the first failure ends them.
Status write_sync(MailCache& cache, HeaderStaging& staged, SyncOutcome& outcome) {
  sqlite::Database& db = cache.db();
  // With the old rows gone the comparison below finds nothing, so flags and server_uids lead to no
  // further writes.
  if (outcome.clear_first) {
    for (std::string_view sql :
         {"DELETE FROM messages WHERE mailbox = ?1", "DELETE FROM bodies WHERE mailbox = ?1",
          "DELETE FROM mailbox_state WHERE mailbox = ?1"}) {
      ZELVO_RETURN_IF_ERROR(run_bound(db, sql, outcome.mailbox));
    }
  }
  // The rows cached before this synchronisation are compared with the server first, so a first
  // listing does not read back the headers it has just written.
  CachedChanges changes;
  if (!outcome.flags.empty() || outcome.server_uids) {
    changes = compare_with_server(db, outcome);
  }
  if (staged.count() > 0) {
    ZELVO_RETURN_IF_ERROR(run_bound(db, kCopyStaged, outcome.mailbox));
    // The highest staged UID is stored as it is: 41 and 45 staged store 45. The floor steps in
    // when rows were staged but none of their UIDs could be parsed.
    auto state = db.prepare(
        "INSERT OR REPLACE INTO mailbox_state (mailbox, uid_validity, highest_uid, "
        "highest_modseq, last_sync)\n"
        "  VALUES (?1, ?2, ?3, 0, datetime('now'))");
    if (!state.ok()) return std::move(state).take_error();
    ZELVO_RETURN_IF_ERROR(
        state->bind(1, outcome.mailbox)
            .bind(2, static_cast<int64_t>(outcome.uid_validity))
            .bind(3, static_cast<int64_t>(staged.highest_uid().value_or(outcome.uid_floor)))
            .run());
  }
  // Runs after the copy, so the server's flags also land on a row that the copy has just replaced.
  if (!changes.flag_updates.empty()) {
    auto update = db.prepare("UPDATE messages SET flags = ?1 WHERE mailbox = ?2 AND uid = ?3");
    if (!update.ok()) return std::move(update).take_error();
    for (const auto& [uid, flags] : changes.flag_updates) {
      update->reset();
      ZELVO_RETURN_IF_ERROR(
          update->bind(1, flags).bind(2, outcome.mailbox).bind(3, static_cast<int64_t>(uid)).run());
    }
  }
  // Headers and bodies are separate rows, so each vanished UID is removed from both tables. One
  // prepared statement serves all UIDs of a table and must be reset before it is bound again.
  for (std::string_view sql : {"DELETE FROM messages WHERE mailbox = ?1 AND uid = ?2",
                               "DELETE FROM bodies WHERE mailbox = ?1 AND uid = ?2"}) {
    if (changes.vanished.empty()) break;
    auto remove = db.prepare(sql);
    if (!remove.ok()) return std::move(remove).take_error();
    for (uint32_t uid : changes.vanished) {
      remove->reset();
      ZELVO_RETURN_IF_ERROR(
          remove->bind(1, outcome.mailbox).bind(2, static_cast<int64_t>(uid)).run());
    }
  }
  return {};
}

}  // namespace

Status commit_sync(MailCache& cache, HeaderStaging& staged, SyncOutcome outcome) {
  // The staging transaction has to end first, because BEGIN IMMEDIATE fails inside an open one. A
  // failed COMMIT of the staging shows in failure() just after this call.
  staged.finish();
  if (staged.failure()) return cache_error(*staged.failure());
  sqlite::Database& db = cache.db();
  // IMMEDIATE takes the write lock now rather than at the first write, so a busy database is
  // reported before any work is done, and no other writer can change the rows between the
  // comparison and the COMMIT.
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun.ok()) {
    return cache_error(begun.error());
  }
  Status written = write_sync(cache, staged, outcome);
  if (written.ok()) {
    written = db.exec("COMMIT");
  }
  if (!written.ok()) {
    // Nothing of this synchronisation stays: the rows and the state go together or not at all.
    (void)db.exec("ROLLBACK");  // fails only when SQLite already rolled back on its own
    return cache_error(written.error());
  }
  return {};
}

}  // namespace zelvo::mail
