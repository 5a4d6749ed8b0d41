/*
 * Opens SQLite connections and runs prepared statements on them, turning result codes into error
 * values. A Database owns the connection and hands out Statements; a Statement is bound, stepped
 * row by row and read through its column methods. A failed bind is kept in the statement and
 * surfaces at the next step, so binds can be chained without checking each. Calling reset makes a
 * statement ready for new parameters.
 */
#include "platform/sqlite/sqlite_db.h"

#include <fmt/format.h>

namespace zelvo::platform::sqlite {

Result<Database> Database::open(const std::string& path, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails, so the message is copied from it
    // before it is closed; closing a null handle does nothing.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return err(fmt::format("cannot open {}: {}", path, message));
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  return Database(db);
}

Database& Database::operator=(Database&& other) noexcept {
  // Without this check, self-assignment would close the very connection it keeps.
  if (this != &other) {
    sqlite3_close(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Database::~Database() {
  // Statements prepared from this connection must be gone first: sqlite3_close refuses to close
  // while unfinalized ones remain. A moved-from Database holds null, which is a no-op.
  sqlite3_close(db_);
}

Status Database::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied into a string first, since the next line frees SQLite's buffer.
    std::string text = message != nullptr ? message : last_error();
    sqlite3_free(message);
    return err(text);
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return err(last_error());
  }
  return Statement(stmt);
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  int rc =
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  // A later successful bind leaves an earlier error in place.
  if (rc != SQLITE_OK) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) bind_error_ = rc;
  return *this;
}

Status Statement::bind_status() const {
  if (bind_error_ != SQLITE_OK) return err(sqlite3_errstr(bind_error_));
  return {};
}

Result<bool> Statement::step() {
  ZELVO_RETURN_IF_ERROR(bind_status());
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return err(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

Status Statement::run() {
  // One step only: a row, if the statement yields one, is discarded without error.
  ZELVO_ASSIGN_OR_RETURN(bool row, step());
  (void)row;
  return {};
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the old parameters; clearing them makes any not bound again NULL.
  sqlite3_clear_bindings(stmt_);
  bind_error_ = SQLITE_OK;
}

std::string Statement::column_text(int index) const {
  // The text is fetched before its byte count, because fetching may convert the value and change
  // its length. Taking the count keeps embedded NULs.
  const auto* text = sqlite3_column_text(stmt_, index);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

int64_t Statement::column_int(int index) const {
  return sqlite3_column_int64(stmt_, index);
}

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

bool Statement::column_is_text(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_TEXT;
}

int Statement::column_type(int index) const {
  return sqlite3_column_type(stmt_, index);
}

}  // namespace zelvo::platform::sqlite
