/*
 * Builds XML text by appending to a caller's string. One escaping loop serves both the stand-alone
 * form and the element writer, and a separate check tells whether a name may be used as a tag.
 */
#include "engine/utils/xml_text.h"

namespace zelvo::engine::utils {

// Each input character is looked at once, so the "&" of an entity just written is not escaped
// again. Existing entities in the input are: "&lt;" becomes "&amp;lt;".
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

bool is_xml_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and fail the test below,
    // which lets the bytes of multi-byte characters through undecoded.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool start_char =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool name_char = start_char || (c >= '0' && c <= '9') || c == '-' || c == '.';
    // Digits, "-" and "." may not come first: "a1" passes, "1a" does not.
    if (i == 0 ? !start_char : !name_char) return false;
  }
  return true;
}

// The tag goes out unescaped, so the caller must pass a valid name.
void append_text_element(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  append_escaped(out, text);
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace zelvo::engine::utils
