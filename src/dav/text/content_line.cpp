/*
 * Takes the text of calendar and card objects apart and puts it back together, one line at a time.
 * Reading goes from unfold_lines to parse_content_line, which lets split_unquoted separate the
 * parameters, and on to ical_unescape_text for TEXT values. Writing goes the other way: values are
 * prepared with ical_escape_text or ical_param_value first, because push_folded_line escapes
 * nothing. Nothing is remembered between calls. Results of type string_view are slices of the
 * argument, so the caller's text must outlive them.
 */
#include "dav/text/content_line.h"

#include <glib.h>

#include <cstdint>
#include <memory>

#include "base/ascii.h"

namespace zelvo::dav {

namespace {

// Octets of the UTF-8 sequence that starts with `lead` (1 for a byte that cannot start one).
size_t sequence_length(unsigned char lead) {
  // Continuation bytes (0x80 to 0xBF) and 0xF8 upwards fall through to 1, so a caller stepping by
  // this length always moves forward.
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The code point of the well-formed sequence at `pos` and its length; U+FFFD and 1 otherwise.
std::pair<uint32_t, size_t> decode_at(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const size_t n = sequence_length(lead);
  if (n == 1) return {lead < 0x80 ? lead : 0xFFFD, 1};
  if (pos + n > text.size()) return {0xFFFD, 1};
  // The mask keeps the payload bits of the lead byte: 0x1F for two octets, 0x0F for three, 0x07
  // for four.
  uint32_t cp = lead & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, n};
}

// U+FFFD is not in this set, so a malformed byte stops trimming and is kept.
bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Strings allocated by GLib must go back through g_free, not delete.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};

}  // namespace

std::vector<std::string> unfold_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (true) {
    const size_t lf = text.find('\n', pos);
    std::string_view piece =
        lf == std::string_view::npos ? text.substr(pos) : text.substr(pos, lf - pos);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    // Skipping empty pieces means that a blank line between a line and its continuation does not
    // break the join.
    if (!piece.empty()) {
      // A continuation with no line before it has nothing to join, so it becomes a line of its own
      // and keeps its leading blank.
      if ((piece.front() == ' ' || piece.front() == '\t') && !lines.empty()) {
        lines.back().append(piece.substr(1));
      } else {
        lines.emplace_back(piece);
      }
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return lines;
}

std::vector<std::string_view> split_unquoted(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // An unclosed quote leaves the state on, so the rest of the text stays in one last piece.
      quoted = !quoted;
    } else if (text[i] == separator && !quoted) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The remainder is added even when empty, which is why parse_content_line may call front()
  // without a check.
  pieces.push_back(text.substr(start));
  return pieces;
}

ContentLine parse_content_line(std::string_view line) {
  ContentLine parsed;
  size_t colon = std::string_view::npos;
  bool quoted = false;
  // The value starts after the first colon outside quotes: X;CN="a:b":c has the value c, not b":c.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  // Without such a colon the whole line becomes the name, with its case unchanged, and value stays
  // empty.
  if (colon == std::string_view::npos) {
    parsed.name = std::string(line);
    return parsed;
  }
  parsed.value = line.substr(colon + 1);
  const auto pieces = split_unquoted(line.substr(0, colon), ';');
  parsed.name = base::ascii_upper(pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const size_t eq = piece.find('=');
    // A parameter without an equals sign is ignored.
    if (eq == std::string_view::npos) continue;
    std::string_view value = piece.substr(eq + 1);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    parsed.params[base::ascii_upper(piece.substr(0, eq))] = std::string(value);
  }
  return parsed;
}

std::string ical_unescape_text(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Backslash and successor are consumed as a pair, so an escaped backslash followed by n gives
    // a backslash and the letter n, not a line break.
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string ical_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      // Dropping CR makes a CR LF pair come out as a single escaped line break.
      case '\r':
        break;
      case ',':
      case ';':
      case '\\':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string ical_param_value(std::string_view text) {
  std::string bare;
  bare.reserve(text.size());
  for (const char c : text) {
    // A quoted parameter value has no way to hold a double quote, so quotes are removed rather
    // than escaped.
    if (c != '"') bare.push_back(c);
  }
  if (bare.find_first_of(",:;") == std::string::npos) return bare;
  return "\"" + bare + "\"";
}

void push_folded_line(std::string& out, std::string_view line) {
  size_t count = 0;
  size_t i = 0;
  while (i < line.size()) {
    size_t n = sequence_length(static_cast<unsigned char>(line[i]));
    // A sequence cut off by the end of the line is written with the octets that are there.
    if (i + n > line.size()) n = line.size() - i;
    // The check comes before the append, so exactly 75 octets still fit. An ASCII line of 80
    // octets becomes 75, then a space and the last 5.
    if (count + n > 75) {
      out += "\r\n ";
      // The leading space counts towards the limit, which leaves 74 octets of content on a
      // continuation line.
      count = 1;
    }
    out.append(line.substr(i, n));
    count += n;
    i += n;
  }
  out += "\r\n";
}

bool text_has_uid(std::string_view text, std::string_view uid) {
  // Unfolding first lets a UID that was folded over two physical lines match.
  for (const std::string& line : unfold_lines(text)) {
    std::string_view view = line;
    if (view.size() < 3 || view.substr(0, 3) != "UID") continue;
    const size_t colon = view.find(':', 3);
    if (colon == std::string_view::npos) continue;
    const std::string_view value = trim_white_space(view.substr(colon + 1));
    if (value == uid || ical_unescape_text(value) == uid) return true;
  }
  return false;
}

std::string_view strip_mailto(std::string_view address) {
  const std::string_view trimmed = trim_white_space(address);
  if (trimmed.size() >= 7 && base::ascii_lower(trimmed.substr(0, 7)) == "mailto:") {
    return trimmed.substr(7);
  }
  return trimmed;
}

std::string date_part(std::string_view value) {
  return std::string(value.substr(0, value.find('T')));
}

std::string ics_utc_stamp(std::string_view bound) {
  std::string digits;
  for (const char c : bound) {
    // Digits after the fourteenth are ignored, so a zone offset is cut off, not applied:
    // 2024-03-01T10:00:00+02:00 gives 20240301T100000Z.
    if (digits.size() == 14) break;
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // A bare date gets midnight: 2024-03-01 gives 20240301T000000Z.
  digits.resize(14, '0');
  return digits.substr(0, 8) + "T" + digits.substr(8) + "Z";
}

std::string without_cr_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

std::string without_cr_lf_or_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n' && c != ' ') out.push_back(c);
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const auto [cp, n] = decode_at(text, begin);
    if (!is_white_space(cp)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte. For "a" followed by U+00A0 (C2 A0), it
    // moves from A0 to C2 and decodes both octets together.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [cp, n] = decode_at(text, start);
    // The decoded character must end exactly at `end`; otherwise stray bytes follow it and
    // trimming stops.
    if (start + n != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string unicode_upper_case(std::string_view text) {
  // The GLib mapping expects valid UTF-8. With an explicit length the check also refuses embedded
  // NUL bytes, at which the copy from the C string would stop.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return base::ascii_upper(text);
  }
  // The mapped text can be longer than the input (ß becomes SS), so it is a new allocation owned
  // here.
  std::unique_ptr<gchar, GFreeDeleter> mapped(
      g_utf8_strup(text.data(), static_cast<gssize>(text.size())));
  return mapped ? std::string(mapped.get()) : base::ascii_upper(text);
}

std::string unicode_lower_case(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return base::ascii_lower(text);
  }
  std::unique_ptr<gchar, GFreeDeleter> mapped(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
  return mapped ? std::string(mapped.get()) : base::ascii_lower(text);
}

}  // namespace zelvo::dav
