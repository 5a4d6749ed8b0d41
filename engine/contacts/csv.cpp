/*
 * Splits CSV text into rows in two passes: one over the first line to choose the separator, one
 * over all characters with a flag for being inside quotes. Fields collect into a row, and rows
 * that are not blank into the result.
 */
#include "engine/contacts/csv.h"

namespace zelvo::engine::contacts {
namespace {

// The separator that occurs most often outside quotes in the first line.
char detect_separator(std::string_view text) {
  int counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    // Skipping here also keeps a line break inside a quoted heading from ending the count.
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  // Comma wins its ties and semicolon wins over tab: counts of 2, 2, 0 choose the comma, 0, 3, 3
  // the semicolon.
  if (counts[1] > counts[0] && counts[1] >= counts[2]) return ';';
  if (counts[2] > counts[0] && counts[2] > counts[1]) return '\t';
  return ',';
}

bool blank(const std::vector<std::string>& row) {
  // A line with only a separator has two fields and is kept.
  return row.size() == 1 && row[0].empty();
}

}  // namespace

std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
  // A byte order mark left in place would join the first field and hide its opening quote.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const char sep = detect_separator(text);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    // Later in a field a quote is ordinary text.
    if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == sep) {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      if (!blank(row)) rows.push_back(std::move(row));
      row.clear();
    } else {
      field.push_back(c);
    }
  }
  // Adds a last row that has no line break, including one whose quote was never closed.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    if (!blank(row)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zelvo::engine::contacts
