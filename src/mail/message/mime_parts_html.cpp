/*
 * Converts between the HTML and plain text bodies of a message. html_to_text makes one forward
 * pass over the bytes without building a tree: tag names only decide where a line ends and which
 * content is left out, while the text between tags and the decoded references go to a TextBuilder,
 * which alone decides on blanks and empty lines. text_to_html lets GLib repair and escape the
 * text, then turns the line ends into br elements.
 */
#include "mail/message/mime_parts_html.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace zelvo::mail {

namespace {

bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f';
}

// A reference to no character (NUL, a surrogate, beyond U+10FFFF) stands for U+FFFD.
void append_referenced(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) cp = 0xfffd;
  base::append_utf8(out, cp);
}

// The character reference at html[pos] ("&amp;", "&#228;", "&#xe4;"): appends its text and
// answers the length it took, or 0 when there is none.
size_t decode_reference(std::string_view html, size_t pos, std::string& out) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kNamed = {{
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", "\xc2\xa0"},
      {"copy", "\xc2\xa9"},
      {"reg", "\xc2\xae"},
      {"hellip", "\xe2\x80\xa6"},
      {"ndash", "\xe2\x80\x93"},
      {"mdash", "\xe2\x80\x94"},
  }};
  size_t semi = html.find(';', pos + 1);
  // At most 9 characters may stand between the ampersand and the semicolon, which is room for
  // "#x10ffff" (8). The limit keeps a bare ampersand from pairing with a semicolon far along in
  // the text.
  if (semi == std::string_view::npos || semi - pos > 10) return 0;
  std::string_view body = html.substr(pos + 1, semi - pos - 1);
  if (body.size() >= 2 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    uint32_t cp = 0;
    for (char ch : digits) {
      int d;
      if (ch >= '0' && ch <= '9') {
        d = ch - '0';
      } else if (hex && g_ascii_tolower(ch) >= 'a' && g_ascii_tolower(ch) <= 'f') {
        d = g_ascii_tolower(ch) - 'a' + 10;
      } else {
        return 0;
      }
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      // Once past the last code point the value is held at 0x110000 whatever digits follow, so
      // append_referenced writes U+FFFD.
      if (cp > 0x10ffff) cp = 0x110000;
    }
    append_referenced(out, cp);
    return semi - pos + 1;
  }
  // Names match in exact case only; an unknown one answers 0 and the caller keeps the ampersand as
  // plain text.
  for (const auto& [name, text] : kNamed) {
    if (body == name) {
      out += text;
      return semi - pos + 1;
    }
  }
  return 0;
}

// Elements whose end (or, for br, whose start) ends a line of text.
bool breaks_line(std::string_view tag) {
  static constexpr std::array<std::string_view, 20> kBlocks = {
      "br", "p",  "div", "li",    "tr",         "h1",  "h2", "h3",      "h4",      "h5",
      "h6", "ul", "ol",  "table", "blockquote", "pre", "hr", "section", "article", "dt"};
  for (std::string_view b : kBlocks) {
    if (tag == b) return true;
  }
  return false;
}

bool hides_content(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "head" || tag == "title";
}

// Gathers the current line in line_ and the finished lines in out_. White space is only noted in
// pending_space_ and written before the next visible character, so no line starts or ends with a
// blank. The note survives between calls of text, so a blank before a tag still separates the
// words around it.
class TextBuilder {
 public:
  void text(std::string_view t) {
    for (char ch : t) {
      if (is_space(ch)) {
        pending_space_ = !line_.empty();
      } else {
        if (pending_space_) line_ += ' ';
        pending_space_ = false;
        line_ += ch;
      }
    }
  }
  void line_break() {
    if (line_.empty()) {
      ++blank_lines_;
      // The first empty line after text is written, later ones are dropped, and none is written
      // before the first text.
      if (blank_lines_ > 1 || out_.empty()) return;
    } else {
      blank_lines_ = 0;
    }
    out_ += line_;
    out_ += '\n';
    line_.clear();
    pending_space_ = false;
  }
  // Call it once, at the end: line_ is not cleared, so a second call would append the last line
  // again.
  std::string finish() {
    out_ += line_;
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return out_;
  }

 private:
  std::string out_;
  std::string line_;
  bool pending_space_ = false;
  int blank_lines_ = 0;
};

}  // namespace

std::string html_to_text(std::string_view html) {
  TextBuilder b;
  std::string hidden_until;  // the end tag that ends a hidden element's content
  size_t i = 0;
  while (i < html.size()) {
    char ch = html[i];
    if (ch == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        size_t end = html.find("-->", i + 4);
        // A comment that is never closed takes the rest of the document with it.
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      size_t end = html.find('>', i + 1);
      if (end == std::string_view::npos) break;
      std::string_view inside = html.substr(i + 1, end - i - 1);
      bool closing = !inside.empty() && inside.front() == '/';
      if (closing) inside.remove_prefix(1);
      std::string name;
      for (char c : inside) {
        if (is_space(c) || c == '/' || c == '>') break;
        name += g_ascii_tolower(c);
      }
      i = end + 1;
      if (!hidden_until.empty()) {
        // While content is hidden, only the end tag of the same name counts; other tags are passed
        // over.
        if (closing && name == hidden_until) hidden_until.clear();
        continue;
      }
      // A self-closed element hides nothing, because no end tag would follow to show the text
      // again.
      if (!closing && hides_content(name) && (inside.empty() || inside.back() != '/')) {
        hidden_until = name;
        continue;
      }
      // A p breaks at both ends, so two p elements holding a and b give a, an empty line and b,
      // while two div elements give a and b on adjacent lines.
      if (breaks_line(name) && (closing || name == "br" || name == "hr" || name == "p")) {
        b.line_break();
      }
      continue;
    }
    if (!hidden_until.empty()) {
      ++i;
      continue;
    }
    if (ch == '&') {
      std::string decoded;
      size_t taken = decode_reference(html, i, decoded);
      if (taken > 0) {
        b.text(decoded);
        i += taken;
        continue;
      }
    }
    // Searching from i + 1 takes at least one byte, so an ampersand that starts no reference goes
    // out as text and the loop still advances.
    size_t next = html.find_first_of("<&", i + 1);
    if (next == std::string_view::npos) next = html.size();
    b.text(html.substr(i, next - i));
    i = next;
  }
  return b.finish();
}

std::string text_to_html(std::string_view text) {
  // The repair comes first because g_markup_escape_text expects valid UTF-8. Both calls return new
  // buffers; body views the second one, which is therefore freed only after the loop.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* escaped = g_markup_escape_text(valid, -1);
  g_free(valid);
  std::string_view body(escaped);
  std::string out = "<html><body>";
  out.reserve(body.size() + 32);
  for (size_t i = 0; i < body.size(); ++i) {
    // Skips the CR of a CRLF pair so that the pair gives one br; a lone CR or LF gives one as
    // well.
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    if (body[i] == '\r' || body[i] == '\n') {
      out += "<br>";
    } else {
      out += body[i];
    }
  }
  g_free(escaped);
  out += "</body></html>";
  return out;
}

}  // namespace zelvo::mail
