/*
 * Works on HTML and text by scanning characters forward, without building a document tree.
 * html_to_text reduces markup to plain text, wrap_long_lines limits line length,
 * extract_inline_images moves embedded image data out of the markup, and sanitize_filename reduces
 * a name to a small character set. They share no state and can be called in any order. Both tag
 * scanners take a tag to end at the first ">" after its "<".
 */
#include "engine/email/html_text.h"

#include "engine/utils/text_case.h"
#include "engine/utils/utf8.h"

namespace zelvo::engine::email {
namespace {

// The tag's name in lower case, without "/" ("br", "p", "li", ...).
std::string tag_name(std::string_view tag, bool& closing) {
  std::size_t i = 0;
  closing = false;
  if (i < tag.size() && tag[i] == '/') {
    closing = true;
    ++i;
  }
  std::string name;
  // Stops at the first character that is not a letter or digit, so "br/" and "br class=x" both
  // give "br". "!DOCTYPE html" gives an empty name, which matches no rule and leaves no text.
  while (i < tag.size() && ((tag[i] >= 'a' && tag[i] <= 'z') || (tag[i] >= 'A' && tag[i] <= 'Z') ||
                            (tag[i] >= '0' && tag[i] <= '9'))) {
    name.push_back(tag[i] >= 'A' && tag[i] <= 'Z' ? static_cast<char>(tag[i] + 32) : tag[i]);
    ++i;
  }
  return name;
}

std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
      bool hit = false;
      for (const auto& [entity, value] : kEntities) {
        // The scan goes on after the entity and never reads its own output, so "&amp;lt;" becomes
        // "&lt;" and not "<". Names match in lower case only; an unlisted entity stays as written.
        if (s.substr(i, entity.size()) == entity) {
          out += value;
          // One less than the length, because the loop adds the last step.
          i += entity.size() - 1;
          hit = true;
          break;
        }
      }
      if (hit) continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      text.push_back(html[i++]);
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      // An unclosed comment swallows the rest of the text.
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t end = html.find('>', i + 1);
    if (end == std::string_view::npos) {
      // A "<" with no ">" after it is no tag, so the remainder is kept as text.
      text.append(html.substr(i));
      break;
    }
    bool closing = false;
    const std::string name = tag_name(html.substr(i + 1, end - i - 1), closing);
    i = end + 1;
    // The content between these tags is code, which would otherwise show up as text. The end tag
    // is matched without regard to letter case; if there is none, the rest is dropped.
    if (!closing && (name == "style" || name == "script")) {
      const std::string close = "</" + name;
      std::size_t pos = i;
      std::size_t found = std::string_view::npos;
      while (pos < html.size()) {
        const std::size_t lt = html.find("</", pos);
        if (lt == std::string_view::npos) break;
        if (utils::iequals_ascii(html.substr(lt, close.size()), close)) {
          found = lt;
          break;
        }
        pos = lt + 2;
      }
      if (found == std::string_view::npos) {
        i = html.size();
      } else {
        const std::size_t gt = html.find('>', found);
        i = gt == std::string_view::npos ? html.size() : gt + 1;
      }
      continue;
    }
    // Only these tags leave a trace; the others vanish without even a space. "<p>a</p><p>b</p>"
    // gives "a", an empty line and "b", once the final trim has removed the trailing breaks.
    if (name == "br")
      text += '\n';
    else if (name == "p" && closing)
      text += "\n\n";
    else if (name == "li" && !closing)
      text += "\u2022 ";
    else if (name == "li" && closing)
      text += '\n';
  }
  // Entities are decoded after the tags are gone; done earlier, "&lt;b&gt;" would turn into a tag
  // and disappear from the text.
  return std::string(utils::trim(decode_entities(text)));
}

std::string wrap_long_lines(std::string_view text, std::size_t max) {
  // A max of 0 would divide by zero in the reserve below.
  if (max == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / max + 1);
  std::size_t start = 0;
  // The "<=" lets the empty piece after a final line break pass through once; the loop then ends
  // at the last test.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    const bool last = nl == std::string_view::npos;
    std::string_view line = text.substr(start, last ? std::string_view::npos : nl - start);
    while (line.size() > max) {
      // Looks one byte past max so that a space right after a full line counts: with max 5, "hello
      // world" is cut into "hello " and "world".
      const std::size_t space = line.substr(0, max + 1).rfind(' ');
      std::size_t cut;
      if (space != std::string_view::npos && space > 0) {
        // The space stays at the end of its line, which can therefore be max + 1 bytes long. No
        // character is lost; line breaks are only added.
        cut = space + 1;
      } else {
        cut = utils::utf8_boundary_before(line, max);
        // At least one byte must go in each round, or the loop would not end.
        if (cut == 0) cut = std::min(line.size(), max);
      }
      out.append(line.substr(0, cut));
      out += '\n';
      line.remove_prefix(cut);
    }
    out.append(line);
    if (last) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

Json extract_inline_images(std::string_view html, std::int64_t now) {
  std::string out;
  Json images = Json::array();
  std::size_t pos = 0;
  int n = 0;
  while (pos < html.size()) {
    std::size_t img = std::string_view::npos;
    for (std::size_t k = html.find('<', pos); k != std::string_view::npos;
         k = html.find('<', k + 1)) {
      // The character after "<img" must end the name, so "<image>" is not taken for an image; the
      // length test protects the read of html[k + 4].
      if (utils::iequals_ascii(html.substr(k, 4), "<img") && k + 4 < html.size() &&
          std::string_view(" \t\r\n/>").find(html[k + 4]) != std::string_view::npos) {
        img = k;
        break;
      }
    }
    if (img == std::string_view::npos) break;
    const std::size_t end = html.find('>', img);
    // An unclosed tag ends the search, and the copy after the loop keeps it unchanged.
    if (end == std::string_view::npos) break;
    std::string_view tag = html.substr(img, end - img + 1);
    // Finds src= with its quoted value.
    std::size_t value_start = std::string_view::npos, value_end = std::string_view::npos;
    for (std::size_t s = 0; s + 4 < tag.size(); ++s) {
      if (!utils::iequals_ascii(tag.substr(s, 3), "src")) continue;
      // Demands white space before the name, so the "src" within "data-src" is passed over.
      if (s > 0 && std::string_view(" \t\r\n").find(tag[s - 1]) == std::string_view::npos) continue;
      std::size_t e = s + 3;
      while (e < tag.size() && (tag[e] == ' ' || tag[e] == '\t')) ++e;
      if (e >= tag.size() || tag[e] != '=') continue;
      ++e;
      while (e < tag.size() && (tag[e] == ' ' || tag[e] == '\t')) ++e;
      if (e >= tag.size() || (tag[e] != '"' && tag[e] != '\'')) continue;
      const std::size_t close = tag.find(tag[e], e + 1);
      if (close == std::string_view::npos) continue;
      value_start = e + 1;
      value_end = close;
      break;
    }
    // The text before the tag is copied and pos moved past the tag before any branch, so a branch
    // that leaves the image alone needs only to append the tag.
    out.append(html.substr(pos, img - pos));
    pos = end + 1;
    if (value_start == std::string_view::npos) {
      out.append(tag);
      continue;
    }
    std::string_view src = tag.substr(value_start, value_end - value_start);
    // In "data:image/png;base64,AAAA" the marker is at 14: the type is the 9 characters from 5,
    // and the data starts at 14 + 8 = 22. "data:" holds no ";", so marker - 5 can't wrap below
    // zero.
    const std::size_t marker = src.find(";base64,");
    if (!utils::istarts_with_ascii(src, "data:") || marker == std::string_view::npos) {
      out.append(tag);
      continue;
    }
    // The counter keeps ids apart within one call, where now is the same for each image. The same
    // picture used twice gets two entries.
    const std::string content_id =
        "inline-image-" + std::to_string(now) + "-" + std::to_string(n++) + "@quilmera";
    Json image = Json::object();
    image["contentId"] = content_id;
    image["data"] = std::string(src.substr(marker + 8));
    image["mimeType"] = std::string(src.substr(5, marker - 5));
    images.push_back(std::move(image));
    // Only the value between the quotes is exchanged; the quotes and the other attributes stay as
    // they were.
    out.append(tag.substr(0, value_start));
    out += "cid:" + content_id;
    out.append(tag.substr(value_end));
  }
  if (pos < html.size()) out.append(html.substr(pos));
  Json j = Json::object();
  j["html"] = std::move(out);
  j["images"] = std::move(images);
  return j;
}

std::string sanitize_filename(std::string_view name) {
  std::string out;
  bool in_run = false;
  for (char ch : name) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
    if (ok) {
      out.push_back(ch);
      in_run = false;
    } else if (!in_run) {
      out.push_back('_');
      in_run = true;
    }
  }
  return out;
}

}  // namespace zelvo::engine::email
