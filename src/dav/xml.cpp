/*
 * Copies the text byte by byte, replacing the five characters XML reserves with entities; other
 * bytes, multi-byte UTF-8 included, pass unchanged, and text escaped twice is double-escaped.
 */
#include "dav/xml.h"

namespace zelvo::dav {

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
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
  return out;
}

}  // namespace zelvo::dav
