/*
 * Keeps address-book contacts and their sync state in two SQLite tables, keyed by address book.
 * open_carddav_cache prepares the database that the other functions take. A full listing goes
 * through reset_addressbook and later changes through apply_addressbook_delta, both of which write
 * rows and token in one transaction. Changes to a single contact touch only its row and leave the
 * token as it was.
 */
#include "dav/addressbook_cache.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/uuid.h"
#include "core/data_dir.h"

namespace zelvo::dav {

namespace sqlite = platform::sqlite;

namespace {

// Contacts are unique by uid within an address book, while removals name the href, which the
// second index serves. That index is not unique, so the table itself would allow two uids with the
// same href. Each statement does nothing when its table or index exists, so the schema can run at
// every open.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS carddav_addressbook_state (\n"
    "    addressbook_id TEXT PRIMARY KEY,\n"
    "    sync_token TEXT NOT NULL DEFAULT '',\n"
    "    ctag TEXT NOT NULL DEFAULT '',\n"
    "    last_sync TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS carddav_contacts (\n"
    "    addressbook_id TEXT NOT NULL,\n"
    "    uid TEXT NOT NULL,\n"
    "    href TEXT NOT NULL,\n"
    "    etag TEXT NOT NULL DEFAULT '',\n"
    "    vcard TEXT NOT NULL,\n"
    "    PRIMARY KEY (addressbook_id, uid)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_carddav_href\n"
    "    ON carddav_contacts (addressbook_id, href);";

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(sqlite::Database& db) {
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // halfway through the changes.
    ZELVO_RETURN_IF_ERROR(db.exec("BEGIN IMMEDIATE"));
    return Transaction(db);
  }
  // The source gives up its pointer; otherwise its destructor would roll back the transaction that
  // the new object now holds.
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  // This runs on every early return of the error macros, which is how a failed step undoes the
  // earlier ones.
  ~Transaction() {
    if (db_ != nullptr) (void)db_->exec("ROLLBACK");
  }
  Status commit() {
    Status done = db_->exec("COMMIT");
    // Cleared only on success, so that a failed COMMIT is still followed by the rollback.
    if (done) db_ = nullptr;
    return done;
  }

 private:
  explicit Transaction(sqlite::Database& db) : db_(&db) {}
  sqlite::Database* db_;
};

Status run(sqlite::Database& db, const char* sql, const std::string& a) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  return stmt.bind(1, a).run();
}

Status run(sqlite::Database& db, const char* sql, const std::string& a, const std::string& b) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  return stmt.bind(1, a).bind(2, b).run();
}

// REPLACE acts on the primary key, address book and uid, so a later entry of the same uid
// overwrites the earlier one. A row with the same href but another uid is not replaced; callers
// must delete it by href first. The caller also holds the transaction, since each entry is a
// statement of its own.
Status upsert_contacts(sqlite::Database& db, const std::string& addressbook_id,
                       const std::vector<CachedContact>& entries) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt,
                         db.prepare("INSERT OR REPLACE INTO carddav_contacts (addressbook_id, uid, "
                                    "href, etag, vcard)\nVALUES (?1, ?2, ?3, ?4, ?5)"));
  for (const CachedContact& entry : entries) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so every
    // round starts with this.
    stmt.reset();
    ZELVO_RETURN_IF_ERROR(stmt.bind(1, addressbook_id)
                              .bind(2, entry.uid)
                              .bind(3, entry.href)
                              .bind(4, entry.etag)
                              .bind(5, entry.vcard)
                              .run());
  }
  return {};
}

Status write_state(sqlite::Database& db, const std::string& addressbook_id,
                   const std::string& sync_token) {
  ZELVO_ASSIGN_OR_RETURN(
      auto stmt, db.prepare("INSERT OR REPLACE INTO carddav_addressbook_state (addressbook_id, "
                            "sync_token, ctag, last_sync)\nVALUES (?1, ?2, ?3, datetime('now'))"));
  // The ctag column is not null, so it gets empty text.
  return stmt.bind(1, addressbook_id).bind(2, sync_token).bind(3, std::string_view("")).run();
}

}  // namespace

Result<sqlite::Database> open_carddav_cache(const std::string& account_id) {
  const auto failed = err("cache open failed");
  // The id becomes a file name below, so anything but a UUID is turned away before a path is built
  // from it.
  if (!base::is_uuid_text(account_id)) return failed;
  const std::filesystem::path dir = core::imap_cache_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return failed;
  ::chmod(dir.c_str(), 0700);
  auto db = sqlite::Database::open((dir / (account_id + ".db")).string(), 5000);
  if (!db) return failed;
  // The journal mode is set before the tables are made; a failure of either step gives the same
  // error as a failed open.
  if (!db->exec("PRAGMA journal_mode=WAL;") || !db->exec(kSchema)) return failed;
  return std::move(db).value();
}

Result<std::optional<AddressBookState>> read_addressbook_state(sqlite::Database& db,
                                                               const std::string& addressbook_id) {
  // last_sync may be NULL in the schema, and COALESCE turns that into empty text.
  ZELVO_ASSIGN_OR_RETURN(auto stmt,
                         db.prepare("SELECT sync_token, ctag, COALESCE(last_sync, '') FROM "
                                    "carddav_addressbook_state WHERE addressbook_id = ?1"));
  stmt.bind(1, addressbook_id);
  ZELVO_ASSIGN_OR_RETURN(bool row, stmt.step());
  // No row is a normal answer, distinct from a failed read: this address book has no stored sync
  // state.
  if (!row) return std::optional<AddressBookState>();
  return std::optional<AddressBookState>(
      AddressBookState{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2)});
}

Result<std::vector<CachedContact>> list_cached_contacts(sqlite::Database& db,
                                                        const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt, db.prepare("SELECT uid, href, etag, vcard FROM "
                                               "carddav_contacts WHERE addressbook_id = ?1"));
  stmt.bind(1, addressbook_id);
  std::vector<CachedContact> rows;
  while (true) {
    ZELVO_ASSIGN_OR_RETURN(bool row, stmt.step());
    if (!row) break;
    rows.push_back(CachedContact{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                                 stmt.column_text(3)});
  }
  return rows;
}

// The old rows go first, so contacts absent from the new listing do not linger. The state row is
// deleted even when no token follows; a leftover token would claim to describe the new rows.
Status reset_addressbook(sqlite::Database& db, const std::string& addressbook_id,
                         const std::vector<CachedContact>& entries, const std::string& sync_token) {
  ZELVO_ASSIGN_OR_RETURN(Transaction tx, Transaction::begin(db));
  ZELVO_RETURN_IF_ERROR(
      run(db, "DELETE FROM carddav_contacts WHERE addressbook_id = ?1", addressbook_id));
  ZELVO_RETURN_IF_ERROR(
      run(db, "DELETE FROM carddav_addressbook_state WHERE addressbook_id = ?1", addressbook_id));
  ZELVO_RETURN_IF_ERROR(upsert_contacts(db, addressbook_id, entries));
  if (!sync_token.empty()) ZELVO_RETURN_IF_ERROR(write_state(db, addressbook_id, sync_token));
  return tx.commit();
}

// Removals come before the writes, so an href that is in both lists ends up present with its new
// content. An href without a row deletes nothing and is no error. Unlike a reset, this stores the
// token even when it is empty.
Status apply_addressbook_delta(sqlite::Database& db, const std::string& addressbook_id,
                               const std::vector<std::string>& removed_hrefs,
                               const std::vector<CachedContact>& entries,
                               const std::string& sync_token) {
  ZELVO_ASSIGN_OR_RETURN(Transaction tx, Transaction::begin(db));
  for (const std::string& href : removed_hrefs) {
    ZELVO_RETURN_IF_ERROR(
        run(db, "DELETE FROM carddav_contacts WHERE addressbook_id = ?1 AND href = ?2",
            addressbook_id, href));
  }
  ZELVO_RETURN_IF_ERROR(upsert_contacts(db, addressbook_id, entries));
  ZELVO_RETURN_IF_ERROR(write_state(db, addressbook_id, sync_token));
  return tx.commit();
}

// The uid is part of the primary key, so at most one row can match and a single step is enough.
Result<std::optional<CachedContact>> find_cached_contact(sqlite::Database& db,
                                                         const std::string& addressbook_id,
                                                         const std::string& uid) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt,
                         db.prepare("SELECT uid, href, etag, vcard FROM carddav_contacts WHERE "
                                    "addressbook_id = ?1 AND uid = ?2"));
  stmt.bind(1, addressbook_id).bind(2, uid);
  ZELVO_ASSIGN_OR_RETURN(bool row, stmt.step());
  if (!row) return std::optional<CachedContact>();
  return std::optional<CachedContact>(CachedContact{stmt.column_text(0), stmt.column_text(1),
                                                    stmt.column_text(2), stmt.column_text(3)});
}

Status write_cached_contact(sqlite::Database& db, const std::string& addressbook_id,
                            const CachedContact& entry) {
  ZELVO_ASSIGN_OR_RETURN(Transaction tx, Transaction::begin(db));
  // The upsert matches by uid only. If href /1.vcf is stored under uid A and now arrives with uid
  // B, skipping this delete would leave both rows for one resource.
  ZELVO_RETURN_IF_ERROR(run(db,
                            "DELETE FROM carddav_contacts WHERE addressbook_id = ?1 AND href = ?2",
                            addressbook_id, entry.href));
  ZELVO_RETURN_IF_ERROR(upsert_contacts(db, addressbook_id, {entry}));
  return tx.commit();
}

// A single statement is atomic by itself, so no transaction is opened; an href that is not cached
// changes nothing and still succeeds.
Status forget_cached_contact(sqlite::Database& db, const std::string& addressbook_id,
                             const std::string& href) {
  return run(db, "DELETE FROM carddav_contacts WHERE addressbook_id = ?1 AND href = ?2",
             addressbook_id, href);
}

}  // namespace zelvo::dav
