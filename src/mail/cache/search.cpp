#include "mail/cache/search.h"

#include <fmt/format.h>
#include <glib.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "base/white_space.h"
#include "mail/message/mime_parts.h"

namespace zelvo::mail {

namespace {

constexpr const char* kLeftJoin = "LEFT JOIN bodies b ON m.mailbox = b.mailbox AND m.uid = b.uid";
constexpr const char* kInnerJoin = "INNER JOIN bodies b ON m.mailbox = b.mailbox AND m.uid = b.uid";

constexpr const char* kAllFields =
    "(m.subject LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR m.from_name LIKE ?1 ESCAPE '\\' COLLATE "
    "NOCASE OR m.from_email LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR m.to_json LIKE ?1 ESCAPE '\\' "
    "COLLATE NOCASE OR m.cc_json LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR m.preview LIKE ?1 ESCAPE "
    "'\\' COLLATE NOCASE OR b.text_body LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR b.html_body LIKE ?1 "
    "ESCAPE '\\' COLLATE NOCASE)";

struct FieldClause {
  const char* join;
  const char* condition;
};

FieldClause clause_for(const std::optional<std::string>& field) {
  const std::string f = field.value_or("");
  if (f == "from") {
    return {"",
            "(m.from_name LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR m.from_email LIKE ?1 ESCAPE '\\' "
            "COLLATE NOCASE)"};
  }
  if (f == "to") return {"", "m.to_json LIKE ?1 ESCAPE '\\' COLLATE NOCASE"};
  if (f == "cc") return {"", "m.cc_json LIKE ?1 ESCAPE '\\' COLLATE NOCASE"};
  if (f == "subject") return {"", "m.subject LIKE ?1 ESCAPE '\\' COLLATE NOCASE"};
  if (f == "body") {
    return {kInnerJoin,
            "(b.text_body LIKE ?1 ESCAPE '\\' COLLATE NOCASE OR b.html_body LIKE ?1 ESCAPE '\\' "
            "COLLATE NOCASE)"};
  }
  if (f == "attachment") {
    return {kInnerJoin, "b.attachments_json LIKE ?1 ESCAPE '\\' COLLATE NOCASE"};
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
  while (end < text.size()) {
    size_t length = 1;
    bool space = base::is_white_space_at(text, end, length);
    end += length;
    if (!space) last_kept = end;
  }
  return text.substr(start, last_kept - start);
}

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

// The text folded for comparing without case: ASCII text stays (LIKE's own comparison ignores
// ASCII case); other valid UTF-8 is normalised (NFC) and case-folded, so that "CAFÉ" and "café",
// or "Straße" and "STRASSE", meet. Invalid UTF-8 stays as it is.
std::string_view folded(std::string_view text, std::string& storage) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return text;
  }
  gchar* normal =
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (normal == nullptr) return text;
  gchar* fold = g_utf8_casefold(normal, -1);
  g_free(normal);
  storage = fold;
  g_free(fold);
  return storage;
}

size_t utf8_length_at(std::string_view text, size_t at) {
  size_t n = 1;
  while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xc0) == 0x80) ++n;
  return n;
}

// LIKE with "%" (any run), "_" (one character) and an escape character, ASCII letters compared
// without case, on folded texts.
bool like_match(std::string_view pattern, std::string_view text, std::optional<char> escape) {
  size_t p = 0;
  size_t t = 0;
  size_t star_p = std::string_view::npos;
  size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '%' && c != escape) {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (c == '_' && c != escape) {
        t += utf8_length_at(text, t);
        ++p;
        continue;
      }
      const bool escaped = escape && c == *escape;
      if (!escaped || p + 1 < pattern.size()) {
        const char literal = escaped ? pattern[p + 1] : c;
        if (base::ascii_lower(literal) == base::ascii_lower(text[t])) {
          p += escaped ? 2 : 1;
          ++t;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    star_t += utf8_length_at(text, star_t);
    t = star_t;
  }
  while (p < pattern.size() && pattern[p] == '%' && pattern[p] != escape) ++p;
  return p == pattern.size();
}

struct FoldedPattern {
  std::string storage;
  std::string_view text;
};

// like(pattern, text[, escape]) for the search connection.
void unicode_like(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  std::optional<char> escape;
  if (argc == 3) {
    const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    if (e == nullptr || std::strlen(e) != 1) {
      sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = e[0];
  }
  const auto* raw_text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (raw_text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // The pattern is the same for every row: folded once and kept with the statement.
  const auto* pattern = static_cast<const FoldedPattern*>(sqlite3_get_auxdata(context, 0));
  std::unique_ptr<FoldedPattern> made;
  if (pattern == nullptr) {
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (raw == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    made = std::make_unique<FoldedPattern>();
    std::string_view view(raw, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    std::string storage;
    made->storage = std::string(folded(view, storage));
    made->text = made->storage;
    pattern = made.get();
  }
  std::string_view text(raw_text, static_cast<size_t>(sqlite3_value_bytes(argv[1])));
  std::string storage;
  sqlite3_result_int(context, like_match(pattern->text, folded(text, storage), escape) ? 1 : 0);
  if (made) {
    // SQLite may drop it at once: nothing here uses it after this call.
    sqlite3_set_auxdata(context, 0, made.release(),
                        [](void* data) { delete static_cast<FoldedPattern*>(data); });
  }
}

}  // namespace

bool unicode_like_match(std::string_view pattern, std::string_view text,
                        std::optional<char> escape) {
  std::string pattern_storage;
  std::string text_storage;
  return like_match(folded(pattern, pattern_storage), folded(text, text_storage), escape);
}

void register_unicode_like(platform::sqlite::Database& db) {
  for (int args : {2, 3}) {
    sqlite3_create_function_v2(db.handle(), "like", args,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               unicode_like, nullptr, nullptr, nullptr);
  }
}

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

std::vector<records::MessageSummary> search_cache(MailCache& cache, std::string_view query,
                                                  const std::optional<std::string>& field,
                                                  const std::string& mailbox) {
  std::vector<records::MessageSummary> out;
  std::string_view trimmed = trim_query(query);
  if (trimmed.empty()) return out;
  const std::string pattern = "%" + escape_like(trimmed) + "%";
  const bool one_mailbox = !mailbox.empty();
  register_date_key(cache.db());
  register_unicode_like(cache.db());
  auto stmt = cache.db().prepare(cache_search_statement(field, one_mailbox));
  if (!stmt.ok()) return out;
  stmt->bind(1, pattern);
  if (one_mailbox) {
    stmt->bind(2, mailbox).bind(3, int64_t{kCacheSearchLimit});
  } else {
    stmt->bind(2, int64_t{kCacheSearchLimit});
  }
  for (;;) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;
    std::string row_mailbox =
        stmt->column_type(0) == SQLITE_TEXT ? stmt->column_text(0) : std::string();
    if (auto s = summary_from_row(*stmt, 1, row_mailbox)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace zelvo::mail
