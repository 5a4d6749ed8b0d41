#include "platform/imap/value.h"

namespace zelvo::platform::imap {

namespace {

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void append_debug(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nil:
      out += "NIL";
      break;
    case Value::Kind::Atom:
    case Value::Kind::Number:
      out += v.text;
      break;
    case Value::Kind::String:
      out += '"';
      for (char c : v.text) {
        if (c == '"' || c == '\\') {
          out += '\\';
        }
        out += c;
      }
      out += '"';
      break;
    case Value::Kind::List:
      out += '(';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) {
          out += ' ';
        }
        append_debug(out, v.items[i]);
      }
      out += ')';
      break;
  }
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return true;
}

bool Value::is_atom(std::string_view word) const {
  return (kind == Kind::Atom || kind == Kind::Number) && iequals(text, word);
}

std::string to_debug_string(const Value& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

}  // namespace zelvo::platform::imap
