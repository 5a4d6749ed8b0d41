/*
 * Pulls one element's text out of raw XML by plain string search and decodes the entities in it.
 * The search finds the start tag, then the nearest matching end tag after it, and hands the bytes
 * between them to the decoder. The decoder makes one pass and copies whatever it can't decode as
 * it stands, so it has no failure result.
 */
#include "engine/utils/xml_scan.h"

#include "engine/utils/utf8.h"

namespace zelvo::engine::utils {

std::optional<std::string> xml_element_text(std::string_view xml, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  std::size_t pos = 0;
  while ((pos = xml.find(open, pos)) != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    // The character after the name must end it; otherwise a search for "a" would stop at "<abc>".
    // On a mismatch the search goes on behind the rejected name.
    if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ' || xml[after] == '/')) {
      const std::size_t gt = xml.find('>', after);
      if (gt == std::string_view::npos) return std::nullopt;
      // A self-closing element is present but empty, so it gives an empty string, while nullopt
      // means not found or not closed.
      if (xml[gt - 1] == '/') return std::string();
      const std::string close = "</" + std::string(tag) + ">";
      const std::size_t end = xml.find(close, gt + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return unescape_xml(xml.substr(gt + 1, end - gt - 1));
    }
    pos = after;
  }
  return std::nullopt;
}

std::string unescape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t semi = text.find(';', i);
    // The longest valid reference, such as "&#x10FFFF;", has its ";" 9 characters after the "&".
    // With none within 10, the "&" is plain text and the scan resumes right behind it.
    if (semi == std::string_view::npos || semi - i > 10) {
      out.push_back('&');
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    if (name == "amp")
      out.push_back('&');
    else if (name == "lt")
      out.push_back('<');
    else if (name == "gt")
      out.push_back('>');
    else if (name == "quot")
      out.push_back('"');
    else if (name == "apos")
      out.push_back('\'');
    else if (name == "nbsp")
      append_utf8(out, 0xA0);
    else if (name.size() > 1 && name[0] == '#') {
      char32_t code = 0;
      bool ok = true;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (std::size_t k = hex ? 2 : 1; k < name.size() && ok; ++k) {
        const char c = name[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
          digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          digit = c - 'A' + 10;
        // Testing the code before the next digit is added keeps it from overflowing: at most
        // 0x10FFFF * 16 + 15, which fits 32 bits.
        ok = digit >= 0 && code < 0x110000;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit < 0 ? 0 : digit);
      }
      // NUL, surrogates and values above 0x10FFFF are not written as characters; the reference
      // stays in the output as text.
      if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out.append(text.substr(i, semi - i + 1));
      } else {
        append_utf8(out, code);
      }
    } else {
      out.append(text.substr(i, semi - i + 1));
    }
    // Continues behind the ";", so decoded output is not scanned again: "&amp;lt;" becomes "&lt;",
    // not "<".
    i = semi;
  }
  return out;
}

}  // namespace zelvo::engine::utils
