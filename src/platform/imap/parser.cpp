/*
 * Turns the bytes of one complete response into a Response by recursive descent over a shared
 * cursor. parse_response chooses the form from the first byte; status lines then go through
 * parse_status_rest, and other untagged data goes through values_to_line_end, which calls
 * value_into for each value. The helpers move the cursor past what they accept and, on failure,
 * return a Parse error with the offset they had reached. Literals are taken by their announced
 * size, so the input must already hold them whole.
 */
#include "platform/imap/parser.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/ascii.h"

namespace zelvo::platform::imap {

namespace {

// The values of a response are built in place at the end of one scratch vector: a list's items
// wait there until the list is closed and then move once into a vector of their final size.
using Scratch = std::vector<Value>;
// The most values a scratch keeps room for between responses (a FETCH of headers has a few
// hundred).
constexpr size_t kKeptScratchValues = 4096;

Unexpected<Error> fail(const Cursor& c, std::string_view what) {
  return imap_error(ErrorKind::Parse, std::string(what) + " at offset " + std::to_string(c.pos));
}

bool is_ctl(char ch) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass for
  // control characters.
  auto u = static_cast<unsigned char>(ch);
  return u < 0x20 || u == 0x7f;
}

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Ends an atom: space, parentheses, double quote, control characters, and ']' inside a code.
bool ends_atom(char ch, bool in_code) {
  // A "]" ends an atom only inside a code, so that "[UIDNEXT 5]" yields 5 and not "5]". A "[" is
  // missing here because atom_span reads bracketed sections itself.
  return ch == ' ' || ch == '(' || ch == ')' || ch == '"' || is_ctl(ch) || (in_code && ch == ']');
}

// Changes ASCII letters only, whatever the locale. Response and code names are stored this way, so
// they can be compared directly.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 'a' + 'A');
    }
  }
  return out;
}

void skip_spaces(Cursor& c) {
  while (!c.at_end() && c.peek() == ' ') {
    ++c.pos;
  }
}

// Consumes the line end (CR LF or LF) at the cursor, if any.
void skip_line_end(Cursor& c) {
  if (!c.at_end() && c.peek() == '\r') {
    ++c.pos;
  }
  if (!c.at_end() && c.peek() == '\n') {
    ++c.pos;
  }
}

bool all_digits(std::string_view s) {
  if (s.empty()) {
    return false;
  }
  for (char ch : s) {
    if (!is_digit(ch)) {
      return false;
    }
  }
  return true;
}

// Reads digits as a number no larger than `max`; false when there are none or it is larger.
bool read_number(std::string_view digits, uint64_t max, uint64_t& out) {
  // UINT64_MAX has twenty digits; a longer run is refused even if it starts with zeros.
  if (!all_digits(digits) || digits.size() > 20) {
    return false;
  }
  uint64_t n = 0;
  for (char ch : digits) {
    uint64_t d = static_cast<uint64_t>(ch - '0');
    // The test comes before the multiplication, so n * 10 + d can neither pass max nor wrap. With
    // max 4294967295 and n 429496729, a digit 5 is accepted and a digit 6 refused, since (max - 6)
    // / 10 is 429496728. max must be at least 9, or max - d would wrap.
    if (n > (max - d) / 10) {
      return false;
    }
    n = n * 10 + d;
  }
  out = n;
  return true;
}

ImapResult<void> quoted_into(Cursor& c, std::string& out) {
  if (c.at_end() || c.peek() != '"') {
    return fail(c, "expected '\"'");
  }
  ++c.pos;
  // Most strings hold no escapes: they are found whole and copied once.
  size_t start = c.pos;
  while (!c.at_end() && c.peek() != '"' && c.peek() != '\\' && c.peek() != '\r' &&
         c.peek() != '\n') {
    ++c.pos;
  }
  out.assign(c.buf.substr(start, c.pos - start));
  for (;;) {
    if (c.at_end()) {
      return fail(c, "unterminated quoted string");
    }
    char ch = c.peek();
    if (ch == '"') {
      ++c.pos;
      return {};
    }
    if (ch == '\r' || ch == '\n') {
      return fail(c, "line end inside a quoted string");
    }
    // The character after a backslash is added as it is, so an escaped quote does not end the
    // string. Line ends stay forbidden even when escaped.
    if (ch == '\\') {
      ++c.pos;
      if (c.at_end()) {
        return fail(c, "unterminated quoted string");
      }
      ch = c.peek();
      if (ch == '\r' || ch == '\n') {
        return fail(c, "line end inside a quoted string");
      }
    }
    out += ch;
    ++c.pos;
  }
}

ImapResult<void> literal_into(Cursor& c, std::string& out) {
  // A leading "~" marks a binary literal, which is read in the same way.
  if (!c.at_end() && c.peek() == '~') {
    ++c.pos;
  }
  if (c.at_end() || c.peek() != '{') {
    return fail(c, "expected '{'");
  }
  ++c.pos;
  size_t digits_start = c.pos;
  while (!c.at_end() && is_digit(c.peek())) {
    ++c.pos;
  }
  uint64_t size = 0;
  if (!read_number(c.buf.substr(digits_start, c.pos - digits_start), UINT32_MAX, size)) {
    return fail(c, "invalid literal size");
  }
  if (!c.at_end() && c.peek() == '+') {
    ++c.pos;
  }
  if (c.at_end() || c.peek() != '}') {
    return fail(c, "expected '}'");
  }
  ++c.pos;
  // The CR may be missing but the LF may not, which matches the line ends that the framer accepts.
  if (!c.at_end() && c.peek() == '\r') {
    ++c.pos;
  }
  if (c.at_end() || c.peek() != '\n') {
    return fail(c, "expected a line end after a literal's size");
  }
  ++c.pos;
  // The cursor never passes the end of the buffer, so this subtraction cannot wrap. The literal's
  // bytes are then copied unread: quotes, parentheses and line ends in them are plain data.
  if (c.buf.size() - c.pos < size) {
    return fail(c, "literal is cut short");
  }
  out.assign(c.buf.substr(c.pos, size));
  c.pos += size;
  return {};
}

// The bracketed section of an atom, from '[' to its matching ']', quoted strings included.
ImapResult<void> skip_section(Cursor& c) {
  int depth = 0;
  std::string ignored;
  while (!c.at_end()) {
    char ch = c.peek();
    if (ch == '\r' || ch == '\n') {
      break;
    }
    // A quoted string is skipped as a unit, so a bracket inside it does not change the depth.
    // quoted_into moves the cursor itself, hence the continue.
    if (ch == '"') {
      auto quoted = quoted_into(c, ignored);
      if (!quoted.ok()) {
        return quoted;
      }
      continue;
    }
    ++c.pos;
    // The caller stands on "[", so the first pass raises the depth to 1 and the matching "]"
    // brings it back to 0.
    if (ch == '[') {
      ++depth;
    } else if (ch == ']' && --depth == 0) {
      return {};
    }
  }
  return fail(c, "unterminated '['");
}

// Reads an atom together with its bracketed sections, whose spaces and parentheses do not end it:
// BODY[HEADER.FIELDS (DATE)]<0> comes back as one atom. The result is a view into the buffer and
// must not outlive it.
ImapResult<std::string_view> atom_span(Cursor& c, bool in_code) {
  size_t start = c.pos;
  while (!c.at_end()) {
    char ch = c.peek();
    if (ch == '[') {
      auto section = skip_section(c);
      if (!section.ok()) {
        return std::move(section).take_error();
      }
      if (!c.at_end() && c.peek() == '<') {
        size_t close = c.buf.find('>', c.pos);
        if (close == std::string_view::npos) {
          return fail(c, "unterminated '<'");
        }
        c.pos = close + 1;
      }
      continue;
    }
    if (ends_atom(ch, in_code)) {
      break;
    }
    ++c.pos;
  }
  if (c.pos == start) {
    return fail(c, "expected an atom");
  }
  return c.buf.substr(start, c.pos - start);
}

// Parses one value and appends it to `scratch`.
ImapResult<void> value_into(Cursor& c, bool in_code, int depth, Scratch& scratch) {
  if (c.at_end()) {
    return fail(c, "expected a value");
  }
  char ch = c.peek();
  // A "~" starts a literal only when "{" follows; otherwise it begins an atom.
  if (ch == '"' || ch == '{' ||
      (ch == '~' && c.pos + 1 < c.buf.size() && c.buf[c.pos + 1] == '{')) {
    // The reference stays valid while the text is read, because neither reader touches the
    // scratch. A failed read takes the unfinished value off again.
    Value& v = scratch.emplace_back();
    v.kind = Value::Kind::String;
    auto read = ch == '"' ? quoted_into(c, v.text) : literal_into(c, v.text);
    if (!read.ok()) {
      scratch.pop_back();
    }
    return read;
  }
  if (ch == '(') {
    // Each level of nesting is a recursive call, so the limit bounds the stack that a response can
    // use.
    if (depth >= kMaxListDepth) {
      return fail(c, "lists nested too deeply");
    }
    ++c.pos;
    // Values from this index on belong to the list being read. For (A (B C)) the scratch grows to
    // A, B, C; the inner list then folds B and C into one value, and the outer list folds A and
    // that value. An index is kept rather than an iterator because the scratch may reallocate as
    // it grows.
    size_t mark = scratch.size();
    for (;;) {
      skip_spaces(c);
      if (c.at_end() || c.at_line_end()) {
        scratch.resize(mark);
        return fail(c, "expected ')'");
      }
      if (c.peek() == ')') {
        ++c.pos;
        break;
      }
      auto item = value_into(c, in_code, depth + 1, scratch);
      if (!item.ok()) {
        // Dropping the items read so far leaves the scratch as the caller had it.
        scratch.resize(mark);
        return item;
      }
    }
    std::vector<Value> items;
    items.reserve(scratch.size() - mark);
    std::move(scratch.begin() + static_cast<std::ptrdiff_t>(mark), scratch.end(),
              std::back_inserter(items));
    // The items have been moved out by now, so their slots can go, and the finished list takes the
    // place of the first one.
    scratch.resize(mark);
    Value& list = scratch.emplace_back();
    list.kind = Value::Kind::List;
    list.items = std::move(items);
    return {};
  }
  if (ends_atom(ch, in_code)) {
    return fail(c, "expected a value");
  }
  auto atom = atom_span(c, in_code);
  if (!atom.ok()) {
    return std::move(atom).take_error();
  }
  Value& v = scratch.emplace_back();
  // NIL in either case keeps the freshly made value as it is, without a kind or text being set.
  if (base::ascii_iequals(*atom, "NIL")) {
    return {};
  }
  uint64_t n = 0;
  // Nineteen digits fit into 64 bits whatever they are; a longer run of digits stays an atom. Both
  // kinds keep the text as sent, so leading zeros are not lost.
  if (atom->size() <= 19 && read_number(*atom, UINT64_MAX, n)) {
    v.kind = Value::Kind::Number;
    v.number = n;
  } else {
    v.kind = Value::Kind::Atom;
  }
  v.text.assign(*atom);
  return {};
}

// Values up to the line end, separated by spaces (or by nothing after a list), for untagged data.
ImapResult<void> values_to_line_end(Cursor& c, std::vector<Value>& values) {
  for (;;) {
    // Spaces go first, so trailing ones before the line end are accepted.
    skip_spaces(c);
    if (c.at_line_end()) {
      return {};
    }
    auto v = value_into(c, false, 0, values);
    if (!v.ok()) {
      return v;
    }
  }
}

ImapResult<ResponseCode> parse_code(Cursor& c) {
  ++c.pos;  // '['
  ResponseCode code;
  auto name = atom_span(c, true);
  if (!name.ok()) {
    return std::move(name).take_error();
  }
  code.name = upper(*name);
  size_t args_start = c.pos;
  // The arguments are read with a copy of the cursor, so a failed attempt leaves c behind the name
  // for the raw search below.
  Cursor args = c;
  bool parsed = true;
  for (;;) {
    skip_spaces(args);
    if (args.at_end() || args.at_line_end()) {
      parsed = false;
      break;
    }
    if (args.peek() == ']') {
      break;
    }
    if (!value_into(args, true, 0, code.args).ok()) {
      parsed = false;
      break;
    }
  }
  size_t close;
  if (parsed) {
    close = args.pos;
  } else {
    // Arguments that are no IMAP values (free text some servers put there) are kept only raw.
    code.args.clear();
    close = c.buf.find(']', args_start);
    size_t line_end = c.buf.find('\n', args_start);
    // The closing bracket must stand on the same line. When there is no LF, line_end is npos,
    // which is larger than every index, so this comparison does not fail.
    if (close == std::string_view::npos || close > line_end) {
      return fail(c, "unterminated response code");
    }
  }
  // The raw text is kept whether or not the arguments parsed: "[UIDNEXT 5 ]" gives "5", trimmed at
  // both ends.
  std::string_view raw = c.buf.substr(args_start, close - args_start);
  while (!raw.empty() && raw.front() == ' ') {
    raw.remove_prefix(1);
  }
  while (!raw.empty() && raw.back() == ' ') {
    raw.remove_suffix(1);
  }
  code.raw = std::string(raw);
  c.pos = close + 1;
  return code;
}

// After OK, NO, BAD, BYE or PREAUTH: the optional response code and the text.
ImapResult<void> parse_status_rest(Cursor& c, Response& r) {
  if (!c.at_end() && c.peek() == ' ') {
    ++c.pos;
  }
  // Brackets count as a code only at the very start; later ones in the line are part of the text.
  if (!c.at_end() && c.peek() == '[') {
    auto code = parse_code(c);
    if (!code.ok()) {
      return std::move(code).take_error();
    }
    r.code = std::move(*code);
    if (!c.at_end() && c.peek() == ' ') {
      ++c.pos;
    }
  }
  r.text = std::string(parse_text(c));
  return {};
}

bool is_status_name(std::string_view name) {
  return name == "OK" || name == "NO" || name == "BAD" || name == "BYE" || name == "PREAUTH";
}

}  // namespace

// The end of the buffer counts as a line end, so loops that test this need no separate end check.
// A CR without an LF behind it does not count, and parse_text keeps it as text.
bool Cursor::at_line_end() const {
  if (at_end()) {
    return true;
  }
  char ch = peek();
  return ch == '\n' || (ch == '\r' && pos + 1 < buf.size() && buf[pos + 1] == '\n');
}

std::string_view parse_text(Cursor& c) {
  size_t start = c.pos;
  while (!c.at_line_end()) {
    ++c.pos;
  }
  return c.buf.substr(start, c.pos - start);
}

ImapResult<Response> parse_response(std::string_view bytes) {
  Cursor c{bytes, 0};
  Response r;
  if (c.at_end()) {
    return fail(c, "empty response");
  }
  if (c.peek() == '+') {
    r.kind = Response::Kind::Continuation;
    ++c.pos;
    if (!c.at_end() && c.peek() == ' ') {
      ++c.pos;
    }
    r.text = std::string(parse_text(c));
  } else if (c.peek() == '*') {
    r.kind = Response::Kind::Untagged;
    ++c.pos;
    if (c.at_end() || c.peek() != ' ') {
      return fail(c, "expected ' ' after '*'");
    }
    ++c.pos;
    auto word = atom_span(c, false);
    if (!word.ok()) {
      return fail(c, "expected a response name");
    }
    // In "* 23 EXISTS" the first word is the number, and the name is the word after it.
    if (all_digits(*word)) {
      uint64_t n = 0;
      if (!read_number(*word, UINT32_MAX, n)) {
        return fail(c, "message number out of range");
      }
      r.number = static_cast<uint32_t>(n);
      if (c.at_end() || c.peek() != ' ') {
        return fail(c, "expected ' ' after a message number");
      }
      ++c.pos;
      word = atom_span(c, false);
      if (!word.ok()) {
        return fail(c, "expected a response name");
      }
    }
    r.name = upper(*word);
    // A status word behind a number is not treated as a status; what follows it is read as values.
    if (!r.number && is_status_name(r.name)) {
      auto rest = parse_status_rest(c, r);
      if (!rest.ok()) {
        return std::move(rest).take_error();
      }
    } else {
      // The scratch keeps its room from one response to the next, so a response's values are
      // built without growing a vector again each time; a very large one gives its room back.
      thread_local Scratch scratch;
      scratch.clear();
      auto rest = values_to_line_end(c, scratch);
      if (rest.ok()) {
        // The values are moved out one by one instead of the vector as a whole, which lets the
        // scratch keep its allocation.
        r.data.assign(std::make_move_iterator(scratch.begin()),
                      std::make_move_iterator(scratch.end()));
      }
      // This runs before the error return, so a failed response gives back an oversized scratch
      // too. The swap is needed because clear() would keep the capacity.
      if (scratch.capacity() > kKeptScratchValues) {
        Scratch().swap(scratch);
      }
      if (!rest.ok()) {
        return std::move(rest).take_error();
      }
    }
  } else {
    r.kind = Response::Kind::Tagged;
    size_t start = c.pos;
    // What starts with neither "+" nor "*" is taken for a tag, which runs up to the first space or
    // control character.
    while (!c.at_end() && c.peek() != ' ' && !is_ctl(c.peek())) {
      ++c.pos;
    }
    r.tag = std::string(bytes.substr(start, c.pos - start));
    if (c.at_end() || c.peek() != ' ') {
      return fail(c, "expected ' ' after the tag");
    }
    ++c.pos;
    auto word = atom_span(c, false);
    if (!word.ok()) {
      return fail(c, "expected OK, NO or BAD");
    }
    r.name = upper(*word);
    // is_status_name would be too wide here, since it also accepts BYE and PREAUTH.
    if (r.name != "OK" && r.name != "NO" && r.name != "BAD") {
      return fail(c, "expected OK, NO or BAD after the tag");
    }
    auto rest = parse_status_rest(c, r);
    if (!rest.ok()) {
      return std::move(rest).take_error();
    }
  }
  // One line end is consumed at most, so a second response in the same bytes is an error and not
  // silently dropped.
  skip_line_end(c);
  if (!c.at_end()) {
    return fail(c, "unexpected data after the response");
  }
  return r;
}

}  // namespace zelvo::platform::imap
