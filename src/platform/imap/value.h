// One value of an IMAP response: NIL, an atom, a number, a string (quoted or literal) or a
// parenthesised list of values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform::imap {

struct Value {
  enum class Kind : uint8_t { Nil, Atom, Number, String, List };

  Kind kind = Kind::Nil;
  // Atom: its text (a FETCH item name keeps its section, as in BODY[HEADER.FIELDS (DATE)]<0>).
  // Number: its digits as sent. String: its bytes, unescaped.
  std::string text;
  uint64_t number = 0;       // Number only
  std::vector<Value> items;  // List only

  bool is_nil() const { return kind == Kind::Nil; }
  bool is_list() const { return kind == Kind::List; }
  bool is_number() const { return kind == Kind::Number; }
  // Atoms, numbers and strings: an "astring" or "nstring" of the grammar.
  bool is_text() const {
    return kind == Kind::Atom || kind == Kind::Number || kind == Kind::String;
  }
  // An atom or number equal to `word`, ignoring ASCII letter case.
  bool is_atom(std::string_view word) const;

  static Value nil() { return Value{}; }
  static Value atom(std::string t) { return Value{Kind::Atom, std::move(t), 0, {}}; }
  static Value string(std::string t) { return Value{Kind::String, std::move(t), 0, {}}; }
  static Value num(uint64_t n) { return Value{Kind::Number, std::to_string(n), n, {}}; }
  static Value list(std::vector<Value> v) { return Value{Kind::List, {}, 0, std::move(v)}; }

  friend bool operator==(const Value&, const Value&) = default;
};

// A readable form of a value, for test failures and logs: strings quoted, lists in parentheses.
std::string to_debug_string(const Value& v);

}  // namespace zelvo::platform::imap
