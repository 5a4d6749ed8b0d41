/*
 * Builds the text of an outgoing message: headers first, then a plain and an HTML part between
 * boundary lines. build_mime_message checks the boundary and all its fields before it writes
 * anything, so an error never leaves half a message. Header values go through encode_header_text
 * or encode_address_list, which turn line breaks into spaces; bodies go through
 * encode_quoted_printable, which keeps line breaks as encoded bytes.
 */
#include "engine/email/compose.h"

#include "engine/email/addresses.h"
#include "engine/utils/base_codecs.h"
#include "engine/utils/text_case.h"
#include "engine/utils/utf8.h"

namespace zelvo::engine::email {
namespace {

// The line limit for both quoted-printable text and lines with encoded words, counted without the
// CRLF.
constexpr std::size_t kMaxLine = 76;
// An encoded word is "=?UTF-8?B?" + base64 + "?=".
constexpr std::size_t kWordOverhead = 12;

// Header values never carry line breaks of their own: a CR or LF from the page would start a new
// header line.
std::string single_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  return out;
}

// An absent or null field gives an empty optional, which callers can tell from an empty text; any
// other type is an error that names the field.
Result<std::optional<std::string>> text_field(const Json& message, std::string_view key) {
  const Json* v = member(message, key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return err("invalid type: " + std::string(key) + " is not a text");
  return std::optional<std::string>(v->get<std::string>());
}

bool valid_boundary(std::string_view b) {
  // 70 characters is the MIME limit. The accepted set has no double quote and no line break, so
  // the boundary can be written inside quotes without escaping.
  if (b.empty() || b.size() > 70) return false;
  for (char c : b) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return b.back() != ' ';
}

}  // namespace

std::string encode_quoted_printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 11 / 10);
  std::size_t line = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    char piece[3];
    std::size_t len = 0;
    // CR, LF and tab take the other branch, so a line break in the text becomes "=0D=0A" and the
    // only real breaks in the output are the soft ones. "é" is the bytes C3 A9 and becomes
    // "=C3=A9".
    if (c >= 32 && c <= 126 && c != '=') {
      piece[len++] = static_cast<char>(c);
    } else {
      piece[len++] = '=';
      piece[len++] = kHex[c >> 4];
      piece[len++] = kHex[c & 15];
    }
    // A piece is never split over two lines. Content stops at 75 characters to leave the 76th for
    // the "=" of the soft break: with 74 used, "=C3" would reach 77 and moves to the next line.
    if (line + len > kMaxLine - 1) {
      out += "=\r\n";
      line = 0;
    }
    out.append(piece, len);
    line += len;
  }
  return out;
}

std::string encode_header_text(std::string_view text, std::size_t used) {
  const std::string clean = single_line(text);
  if (utils::is_ascii(clean)) return clean;
  std::string out;
  std::string_view rest = clean;
  // Each line holding encoded words stays within 76 characters: the first shares its line with
  // the header's name, the others start with the folding space.
  std::size_t room = used + kWordOverhead < kMaxLine ? kMaxLine - used - kWordOverhead : 4;
  while (!rest.empty()) {
    // Base64 writes 4 characters for 3 bytes, so the room is rounded down to whole groups. After
    // "Subject: " (used is 9) the room is 55, which gives 39 bytes or 52 characters; 9 + 12 + 52
    // makes a line of 73. Later lines have room for 63, which gives 45 bytes.
    const std::size_t max_bytes = std::max<std::size_t>(room / 4 * 3, 3);
    // The cut falls between characters, since each encoded word has to decode on its own.
    std::size_t take =
        rest.size() <= max_bytes ? rest.size() : utils::utf8_boundary_before(rest, max_bytes);
    // Taking nothing would leave rest unchanged and the loop would not end.
    if (take == 0) take = std::min(rest.size(), max_bytes);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?";
    out += utils::base64_encode(rest.substr(0, take));
    out += "?=";
    rest.remove_prefix(take);
    room = kMaxLine - 1 - kWordOverhead;
  }
  return out;
}

std::string encode_address_list(std::string_view text) {
  const std::string clean = single_line(text);
  // An ASCII list keeps its own spacing; only a list with other characters is split and joined
  // again with ", ".
  if (utils::is_ascii(clean)) return clean;
  std::string out;
  for (const std::string& entry : split_addresses(clean)) {
    if (!out.empty()) out += ", ";
    if (utils::is_ascii(entry)) {
      out += entry;
      continue;
    }
    const std::string name = display_name_of(entry);
    const std::string address = address_of(entry);
    if (entry.find('<') == std::string::npos) {
      out += entry;
    } else if (name.empty()) {
      out += "<" + address + ">";
    } else {
      out += encode_header_text(name, 0) + " <" + address + ">";
    }
  }
  return out;
}

Result<std::string> build_mime_message(const Json& message, std::string_view boundary) {
  if (!message.is_object()) {
    return err("invalid type: expected a message, found " + std::string(message.type_name()));
  }
  if (!valid_boundary(boundary)) return err("the boundary is not a MIME boundary");
  auto to = text_field(message, "to");
  auto cc = text_field(message, "cc");
  auto bcc = text_field(message, "bcc");
  auto subject = text_field(message, "subject");
  auto html = text_field(message, "htmlBody");
  auto text = text_field(message, "textBody");
  // The first bad field in this order decides the error. The type of bcc is checked as well,
  // although its value is not written.
  for (auto* f : {&to, &cc, &bcc, &subject, &html, &text}) {
    if (!*f) return std::move(*f).take_error();
  }
  const std::string b(boundary);
  std::string out;
  // An absent field leaves the header out, while an empty text still writes it without a value.
  if (*to) out += "To: " + encode_address_list(**to) + "\r\n";
  if (*cc) out += "Cc: " + encode_address_list(**cc) + "\r\n";
  // Blind copies are recipients of the envelope only: the message itself never names them.
  out += "Subject: " + encode_header_text(subject->value_or(""), 9) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "X-Mailer: Quilmera Vue\r\n";
  out += "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n";
  out += "\r\n";
  // The plain part comes first because in a multipart/alternative the last part a reader can show
  // is the preferred one. Both parts are written even when a body is absent; it is then empty.
  out += "--" + b + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\n";
  out += "\r\n";
  out += encode_quoted_printable(text->value_or("")) + "\r\n";
  out += "--" + b + "\r\n";
  out += "Content-Type: text/html; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\n";
  out += "\r\n";
  out += encode_quoted_printable(html->value_or("")) + "\r\n";
  out += "--" + b + "--\r\n";
  return out;
}

}  // namespace zelvo::engine::email
