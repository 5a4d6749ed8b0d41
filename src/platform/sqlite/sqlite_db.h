// A thin RAII layer over SQLite: fixed statement texts with bound parameters, errors as values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::platform::sqlite {

class Statement;

class Database {
 public:
  // Opens (read-write, creating the file when missing) with a busy timeout, so that a short lock
  // held by another connection is waited out instead of failing the statement.
  static Result<Database> open(const std::string& path, int busy_timeout_ms = 5000);

  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs one or more statements without parameters.
  Status exec(const std::string& sql);
  Result<Statement> prepare(std::string_view sql);
  int64_t changes() const { return sqlite3_changes64(db_); }
  std::string last_error() const { return sqlite3_errmsg(db_); }
  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in the statement text (?1, ?2, ...).
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, int64_t value);

  // Advances to the next row: true when a row is there, false when done.
  Result<bool> step();
  // Runs a statement that returns no rows.
  Status run();
  void reset();

  std::string column_text(int index) const;
  int64_t column_int(int index) const;
  bool column_is_null(int index) const;
  bool column_is_text(int index) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int column_type(int index) const;

 private:
  friend class Database;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Status bind_status() const;
  sqlite3_stmt* stmt_;
  int bind_error_ = SQLITE_OK;
};

}  // namespace zelvo::platform::sqlite
