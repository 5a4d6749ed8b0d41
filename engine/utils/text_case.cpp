/*
 * Lower-cases, compares, trims and splits UTF-8 text held in byte strings. The Unicode functions
 * step through the text with decode_utf8 and look characters up in sorted tables from an included
 * data file; bytes that do not decode are kept unchanged and never count as letters or white
 * space. The ASCII functions work byte by byte and leave everything from 0x80 up alone. Trimming
 * and splitting return views into the input, which must outlive them.
 */
#include "engine/utils/text_case.h"

#include <algorithm>
#include <cstdint>

#include "engine/utils/utf8.h"

namespace zelvo::engine::utils {
namespace {

// Found by binary search, so the table of these must be sorted by `from`. The included data file
// uses these structs, so they must be declared before it.
struct LowerPair {
  std::uint32_t from;
  std::uint32_t to;
};
// A mapping to as many as three characters; only the first `count` entries of `to` are written.
struct LowerSpecial {
  std::uint32_t from;
  std::uint32_t to[3];
  std::uint32_t count;
};
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

#include "engine/utils/unicode_case_data.inc"

// The table must be sorted and its ranges must not overlap. upper_bound finds the first range that
// begins after `c`, so the one before it is the only range that can contain `c`.
template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t c) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), c,
                                    [](char32_t v, const CodeRange& r) { return v < r.first; });
  if (it == std::begin(table)) return false;
  --it;
  return c <= it->last;
}

bool is_cased(char32_t c) {
  return in_ranges(kCased, c);
}
bool is_case_ignorable(char32_t c) {
  return in_ranges(kCaseIgnorable, c);
}

// The Final_Sigma condition of the Unicode case mapping: a cased letter (skipping case-ignorable
// ones) before the sigma at `pos`, and none after it.
bool is_final_sigma(std::string_view s, std::size_t pos, std::size_t len) {
  bool cased_before = false;
  std::size_t i = pos;
  while (i > 0) {
    // Walks back over continuation bytes to the lead byte of the previous character.
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const DecodedChar d = decode_utf8(s, start);
    i = start;
    if (d.valid && is_case_ignorable(d.code)) continue;
    // The first character that is not ignorable decides. A malformed one counts as not cased.
    cased_before = d.valid && is_cased(d.code);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = pos + len; j < s.size();) {
    const DecodedChar d = decode_utf8(s, j);
    j += d.length;
    if (d.valid && is_case_ignorable(d.code)) continue;
    return !(d.valid && is_cased(d.code));
  }
  // Nothing but ignorable characters up to the end, so the sigma closes the word.
  return true;
}

}  // namespace

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
      continue;
    }
    const DecodedChar d = decode_utf8(s, pos);
    if (!d.valid) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    // Capital sigma is the one letter whose result depends on its neighbours: the last one in
    // "ΟΔΟΣ" becomes ς, while one followed by a letter becomes σ. The test reads the input `s`,
    // not the lowered output.
    if (d.code == 0x03A3) {
      append_utf8(out, is_final_sigma(s, pos, d.length) ? 0x03C2 : 0x03C3);
    } else {
      const auto* it = std::lower_bound(std::begin(kLowerSingle), std::end(kLowerSingle), d.code,
                                        [](const LowerPair& p, char32_t v) { return p.from < v; });
      if (it != std::end(kLowerSingle) && it->from == d.code) {
        append_utf8(out, it->to);
      } else {
        bool special = false;
        for (const LowerSpecial& sp : kLowerSpecial) {
          if (sp.from != d.code) continue;
          for (std::uint32_t k = 0; k < sp.count; ++k) append_utf8(out, sp.to[k]);
          special = true;
        }
        // No mapping: the character is already lower case or has no case, so its bytes are copied.
        if (!special) out.append(s.substr(pos, d.length));
      }
    }
    pos += d.length;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Comparing sizes first is sound because ASCII case never changes the length. Non-ASCII letters
// must match byte for byte, so "É" and "é" differ.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The size test comes first so that a text shorter than the prefix is simply no match; an empty
// prefix matches every text.
bool istarts_with_ascii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals_ascii(s.substr(0, prefix.size()), prefix);
}

bool is_js_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const DecodedChar d = decode_utf8(s, pos);
    if (!d.valid || !is_js_space(d.code)) break;
    pos += d.length;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const DecodedChar d = decode_utf8(s, start);
    // The length test catches stray continuation bytes. For a space followed by a lone 0x80, the
    // walk back lands on the space, but its length of 1 does not reach the end, so nothing is
    // trimmed.
    if (!d.valid || start + d.length != end || !is_js_space(d.code)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The `<=` lets a separator at the very end yield its empty last part: "a," gives "a" and "".
  // The loop leaves through the break once no separator is found.
  while (start <= s.size()) {
    const std::size_t end = s.find(sep, start);
    out.push_back(
        s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace zelvo::engine::utils
