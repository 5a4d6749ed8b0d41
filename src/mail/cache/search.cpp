/*
 * Turns a free-text query into one SQL statement over the cached mail and reads the rows back as
 * message summaries. search_cache trims the query, makes a LIKE pattern of it and has
 * cache_search_statement put the clause for the field into the shared SELECT. The ordering calls
 * zelvo_date_key, so that function has to be on the connection before the statement is prepared.
 * Parameter numbers depend on whether a mailbox is given, and the binding has to follow the same
 * choice.
 */
#include "mail/cache/search.h"

#include <fmt/format.h>
#include <glib.h>
#include <gmime/gmime.h>

#include "base/white_space.h"
#include "mail/cache/folded_text.h"
#include "mail/message/mime_parts.h"

namespace zelvo::mail {

namespace {

// A message whose body is not cached has no bodies row. The left join keeps it with NULL body
// columns, and a LIKE on NULL is not true, so it can still match through its headers.
constexpr const char* kLeftJoin = "LEFT JOIN bodies b ON m.mailbox = b.mailbox AND m.uid = b.uid";
// For conditions on body columns alone: a message without a bodies row could not meet them, so
// dropping it in the join loses no result.
constexpr const char* kInnerJoin = "INNER JOIN bodies b ON m.mailbox = b.mailbox AND m.uid = b.uid";

// Each searched column is read folded: its folded column, or the column itself where folding
// changes nothing (folded_text.h). SQLite's own LIKE then ignores the case of ASCII letters.
constexpr const char* kAllFields =
    "(COALESCE(m.folded_subject, m.subject) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(m.folded_from_name, m.from_name) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(m.folded_from_email, m.from_email) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(m.folded_to, m.to_json) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(m.folded_cc, m.cc_json) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(m.folded_preview, m.preview) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(b.folded_text, b.text_body) LIKE ?1 ESCAPE '\\' OR "
    "COALESCE(b.folded_html, b.html_body) LIKE ?1 ESCAPE '\\')";

struct FieldClause {
  const char* join;
  // Goes into the WHERE clause with " AND m.mailbox = ?2" possibly after it, so a condition made
  // of ORs needs its own parentheses: AND binds tighter and would otherwise limit just the last
  // alternative to the mailbox.
  const char* condition;
};

FieldClause clause_for(const std::optional<std::string>& field) {
  const std::string f = field.value_or("");
  if (f == "from") {
    return {"",
            "(COALESCE(m.folded_from_name, m.from_name) LIKE ?1 ESCAPE '\\' OR "
            "COALESCE(m.folded_from_email, m.from_email) LIKE ?1 ESCAPE '\\')"};
  }
  if (f == "to") return {"", "COALESCE(m.folded_to, m.to_json) LIKE ?1 ESCAPE '\\'"};
  if (f == "cc") return {"", "COALESCE(m.folded_cc, m.cc_json) LIKE ?1 ESCAPE '\\'"};
  if (f == "subject") return {"", "COALESCE(m.folded_subject, m.subject) LIKE ?1 ESCAPE '\\'"};
  if (f == "body") {
    return {kInnerJoin,
            "(COALESCE(b.folded_text, b.text_body) LIKE ?1 ESCAPE '\\' OR "
            "COALESCE(b.folded_html, b.html_body) LIKE ?1 ESCAPE '\\')"};
  }
  if (f == "attachment") {
    return {kInnerJoin, "COALESCE(b.folded_attachments, b.attachments_json) LIKE ?1 ESCAPE '\\'"};
  }
  return {kLeftJoin, kAllFields};
}

std::string_view trim_query(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t length = 1;
    if (!base::is_white_space_at(text, start, length)) break;
    start += length;
  }
  size_t end = start;
  size_t last_kept = start;
  // Scans forward, since white space may take several bytes, and notes the end of the last
  // character worth keeping. For "  foo bar " start is 2 and last_kept ends at 9, which gives the
  // 7 bytes of "foo bar"; a blank text leaves both equal and gives an empty view.
  while (end < text.size()) {
    size_t length = 1;
    bool space = base::is_white_space_at(text, end, length);
    end += length;
    if (!space) last_kept = end;
  }
  return text.substr(start, last_kept - start);
}

// SQLite ranks NULL below every number, so the NULL given for a missing or unreadable date falls
// to the end of the descending order.
void date_key(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  GDateTime* date = text != nullptr ? g_mime_utils_header_decode_date(text) : nullptr;
  if (date == nullptr) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_int64(context, g_date_time_to_unix(date));
  g_date_time_unref(date);
}

}  // namespace

std::string cache_search_statement(const std::optional<std::string>& field, bool one_mailbox) {
  FieldClause clause = clause_for(field);
  return fmt::format(
      "SELECT m.mailbox, m.uid, m.subject, m.from_name, m.from_email, m.to_json, m.cc_json, "
      "m.date, m.flags, m.size, m.has_attachments, m.preview FROM messages m {} WHERE {}{} "
      "ORDER BY zelvo_date_key(m.date) DESC, m.date DESC LIMIT ?{}",
      clause.join, clause.condition, one_mailbox ? " AND m.mailbox = ?2" : "", one_mailbox ? 3 : 2);
}

void register_date_key(platform::sqlite::Database& db) {
  ensure_gmime_ready();
  sqlite3_create_function_v2(db.handle(), "zelvo_date_key", 1,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             date_key, nullptr, nullptr, nullptr);
}

Result<std::vector<records::MessageSummary>> search_cache(MailCache& cache, std::string_view query,
                                                          const std::optional<std::string>& field,
                                                          const std::string& mailbox) {
  std::vector<records::MessageSummary> out;
  std::string_view trimmed = trim_query(query);
  // Without this return a blank query would become the pattern "%%", which matches any text.
  if (trimmed.empty()) return out;
  const std::string pattern = folded_or_same("%" + escape_like(trimmed) + "%");
  const bool one_mailbox = !mailbox.empty();
  register_date_key(cache.db());
  auto stmt = cache.db().prepare(cache_search_statement(field, one_mailbox));
  if (!stmt.ok()) return err("mail cache: " + stmt.error());
  stmt->bind(1, pattern);
  if (one_mailbox) {
    stmt->bind(2, mailbox).bind(3, int64_t{kCacheSearchLimit});
  } else {
    stmt->bind(2, int64_t{kCacheSearchLimit});
  }
  for (;;) {
    auto row = stmt->step();
    // A search that cannot read the cache (a full disk for its sorting, a damaged file) fails as
    // a listing does: an empty answer would say that nothing matches.
    if (!row.ok()) return err("mail cache: " + row.error());
    if (!*row) return out;
    std::string row_mailbox =
        stmt->column_type(0) == SQLITE_TEXT ? stmt->column_text(0) : std::string();
    // Column 0 is the mailbox, so the summary is read from column 1 on; a row that yields no
    // summary is skipped.
    if (auto s = summary_from_row(*stmt, 1, row_mailbox)) out.push_back(std::move(*s));
  }
}

}  // namespace zelvo::mail
