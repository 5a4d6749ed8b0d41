#include "dav/xml.h"

#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

// The local name of the element name that starts at `pos` (empty when none starts there).
std::string_view local_name_at(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && is_name_char(text[end])) ++end;
  std::string_view name = text.substr(pos, end - pos);
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

namespace {

// Where one top-level element of the searched name sits in the text.
struct ElementSpan {
  size_t begin;          // its "<"
  size_t content_begin;  // after the opening tag
  size_t content_end;    // at the "<" of the closing tag (content_begin for an empty element)
  size_t end;            // after the closing tag's ">"
};

std::vector<ElementSpan> scan_elements(std::string_view text, std::string_view name) {
  std::vector<ElementSpan> found;
  const std::string lower = ascii_lower_case(text);
  const std::string wanted = ascii_lower_case(name);
  const std::string_view doc = lower;
  size_t pos = 0;
  while (true) {
    const size_t open = doc.find('<', pos);
    if (open == std::string_view::npos) return found;
    if (local_name_at(doc, open + 1) != wanted) {
      pos = open + 1;
      continue;
    }
    const size_t open_end = doc.find('>', open);
    if (open_end == std::string_view::npos) return found;
    if (doc[open_end - 1] == '/') {
      found.push_back({open, open_end + 1, open_end + 1, open_end + 1});
      pos = open_end + 1;
      continue;
    }
    const size_t content_begin = open_end + 1;
    size_t depth = 1;
    size_t scan = content_begin;
    while (true) {
      const size_t tag = doc.find('<', scan);
      if (tag == std::string_view::npos) return found;
      const bool closing = tag + 1 < doc.size() && doc[tag + 1] == '/';
      if (local_name_at(doc, closing ? tag + 2 : tag + 1) != wanted) {
        scan = tag + 1;
        continue;
      }
      if (closing) {
        if (--depth == 0) {
          const size_t close_end = doc.find('>', tag);
          if (close_end == std::string_view::npos) return found;
          found.push_back({open, content_begin, tag, close_end + 1});
          pos = close_end + 1;
          break;
        }
        scan = tag + 1;
      } else {
        const size_t tag_end = doc.find('>', tag);
        if (tag_end == std::string_view::npos) return found;
        if (doc[tag_end - 1] != '/') ++depth;
        scan = tag_end + 1;
      }
    }
  }
}

}  // namespace

std::vector<std::string> find_all_tags(std::string_view text, std::string_view name) {
  std::vector<std::string> contents;
  for (const ElementSpan& span : scan_elements(text, name)) {
    contents.emplace_back(text.substr(span.content_begin, span.content_end - span.content_begin));
  }
  return contents;
}

std::string without_elements(std::string_view text, std::string_view name) {
  std::string out;
  size_t pos = 0;
  for (const ElementSpan& span : scan_elements(text, name)) {
    out.append(text.substr(pos, span.begin - pos));
    pos = span.end;
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<std::string> find_tag(std::string_view text, std::string_view name) {
  auto all = find_all_tags(text, name);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::optional<std::string> ok_propstat_prop(std::string_view response) {
  for (const std::string& propstat : find_all_tags(response, "propstat")) {
    const std::string status = ascii_upper_case(find_tag(propstat, "status").value_or(""));
    if (status.find("200 OK") != std::string::npos) return find_tag(propstat, "prop");
  }
  return std::nullopt;
}

std::string xml_text(std::string_view text) {
  static constexpr std::string_view kOpen = "<![CDATA[";
  static constexpr std::string_view kClose = "]]>";
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const size_t inner = open + kOpen.size();
    const size_t close = text.find(kClose, inner);
    if (close == std::string_view::npos) {
      out.append(text.substr(inner));
      break;
    }
    out.append(text.substr(inner, close - inner));
    pos = close + kClose.size();
  }
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&amp;", "&");
  return out;
}

std::string href_text(std::string_view element) {
  return std::string(trim_white_space(xml_text(trim_white_space(element))));
}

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
