/*
 * Renders a value as text by recursing through its lists, and compares atoms without regard to
 * ASCII case.
 */
#include "platform/imap/value.h"

#include "base/ascii.h"

namespace zelvo::platform::imap {

namespace {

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
      // Only quotes and backslashes are escaped: a"b comes out as "a\"b", other bytes unchanged.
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

bool Value::is_atom(std::string_view word) const {
  // A String never matches, even with equal text, so a quoted "NIL" is not mistaken for a keyword.
  return (kind == Kind::Atom || kind == Kind::Number) && base::ascii_iequals(text, word);
}

std::string to_debug_string(const Value& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

}  // namespace zelvo::platform::imap
