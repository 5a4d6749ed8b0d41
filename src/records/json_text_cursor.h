// Where the JSON text reader stands in its text: reading bytes, and errors that say where.
//
// Positions: the line counts line feeds before the point plus one; the column counts the bytes
// from the start of that line. An error found at the next unread byte (a syntax error) points at
// that byte; an error about a value already read points at the last byte read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/json_reader.h"

namespace zelvo::records {

inline constexpr std::string_view kEofValue = "EOF while parsing a value";

inline bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t index() const { return index_; }
  void move_to(std::size_t index) { index_ = index; }

  uint8_t byte_at(std::size_t i) const { return static_cast<uint8_t>(text_[i]); }
  std::optional<uint8_t> peek() const {
    if (index_ < text_.size()) return byte_at(index_);
    return std::nullopt;
  }
  uint8_t peek_or_null() const { return index_ < text_.size() ? byte_at(index_) : 0; }
  void eat_char() { ++index_; }
  std::optional<uint8_t> next_char() {
    if (index_ < text_.size()) return byte_at(index_++);
    return std::nullopt;
  }
  uint8_t next_char_or_null() {
    auto c = next_char();
    return c ? *c : 0;
  }
  std::optional<uint8_t> parse_whitespace() {
    while (index_ < text_.size()) {
      uint8_t c = byte_at(index_);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++index_;
    }
    return std::nullopt;
  }

  ReadFailure at(std::size_t i, std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < i; ++k) {
      if (text_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return ReadFailure{ReadError{std::string(message), line, i - line_start}};
  }
  // At the last byte read.
  ReadFailure error(std::string_view message) const { return at(index_, message); }
  // At the next byte.
  ReadFailure peek_error(std::string_view message) const {
    return at(std::min(text_.size(), index_ + 1), message);
  }
  // An error about a value already read (from a record's own checks) gets the current position.
  ReadStatus fix_position(ReadStatus st) const {
    if (!st && st.error().line == 0) {
      const ReadError positioned = error(st.error().message).error;
      st.error().line = positioned.line;
      st.error().column = positioned.column;
    }
    return st;
  }

 private:
  std::string_view text_;
  std::size_t index_ = 0;
};

}  // namespace zelvo::records
