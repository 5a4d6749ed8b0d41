/*
 * Turns raw bytes into UTF-8 text. The body entry point only picks an encoding name from the
 * Content-Type and hands over to decode_text, which looks for a byte-order mark first and then
 * branches by name. UTF-16 and x-user-defined are decoded by hand, the encodings of the table go
 * through GLib's iconv wrapper, and UTF-8 as well as a name iconv cannot serve ends in
 * base::utf8_lossy.
 */
#include "platform/http/charset_decode.h"

#include <glib.h>

#include <cerrno>
#include <cstdint>

#include "base/utf8.h"
#include "platform/http/charset_labels.h"
#include "platform/http/media_type.h"

namespace zelvo::platform::http {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Holds a high surrogate in `lead` until the next unit decides its fate. D83D followed by DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string decode_utf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  std::optional<uint16_t> lead;
  size_t i = 0;
  for (; i + 1 < in.size(); i += 2) {
    const auto b0 = static_cast<uint8_t>(in[i]), b1 = static_cast<uint8_t>(in[i + 1]);
    const uint16_t unit =
        big_endian ? static_cast<uint16_t>(b0 << 8 | b1) : static_cast<uint16_t>(b1 << 8 | b0);
    if (lead) {
      const uint16_t high = *lead;
      lead.reset();
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        base::append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // The unpaired lead costs one replacement, and the current unit is not consumed with it: it
      // still goes through the checks below, where it may itself become the new lead.
      out += kReplacement;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += kReplacement;
    } else {
      base::append_utf8(out, unit);
    }
  }
  // A waiting lead, an odd last byte or both together add a single U+FFFD.
  if (lead || i < in.size()) out += kReplacement;
  return out;
}

std::string decode_user_defined(std::string_view in) {
  std::string out;
  for (char ch : in) {
    const auto b = static_cast<uint8_t>(ch);
    // ASCII stays as it is; 0x80 to 0xFF map to U+F780 to U+F7FF, so 0x85 becomes U+F785 and the
    // byte can be recovered from the text.
    base::append_utf8(out, b < 0x80 ? b : 0xF780u + b - 0x80u);
  }
  return out;
}

// The iconv name of each encoding that iconv decodes for us.
const char* iconv_name(std::string_view encoding) {
  struct Entry {
    std::string_view encoding;
    const char* iconv;
  };
  static constexpr Entry kEntries[] = {
      {"IBM866", "IBM866"},
      {"ISO-8859-2", "ISO-8859-2"},
      {"ISO-8859-3", "ISO-8859-3"},
      {"ISO-8859-4", "ISO-8859-4"},
      {"ISO-8859-5", "ISO-8859-5"},
      {"ISO-8859-6", "ISO-8859-6"},
      {"ISO-8859-7", "ISO-8859-7"},
      {"ISO-8859-8", "ISO-8859-8"},
      {"ISO-8859-8-I", "ISO-8859-8"},
      {"ISO-8859-10", "ISO-8859-10"},
      {"ISO-8859-13", "ISO-8859-13"},
      {"ISO-8859-14", "ISO-8859-14"},
      {"ISO-8859-15", "ISO-8859-15"},
      {"ISO-8859-16", "ISO-8859-16"},
      {"KOI8-R", "KOI8-R"},
      {"KOI8-U", "KOI8-U"},
      {"macintosh", "MACINTOSH"},
      {"windows-874", "WINDOWS-874"},
      {"windows-1250", "CP1250"},
      {"windows-1251", "CP1251"},
      {"windows-1252", "CP1252"},
      {"windows-1253", "CP1253"},
      {"windows-1254", "CP1254"},
      {"windows-1255", "CP1255"},
      {"windows-1256", "CP1256"},
      {"windows-1257", "CP1257"},
      {"windows-1258", "CP1258"},
      {"x-mac-cyrillic", "MAC-CYRILLIC"},
      {"GBK", "GB18030"},
      {"gb18030", "GB18030"},
      {"Big5", "BIG5-HKSCS"},
      {"EUC-JP", "EUC-JP"},
      {"ISO-2022-JP", "ISO-2022-JP"},
      {"Shift_JIS", "WINDOWS-31J"},
      {"EUC-KR", "CP949"},
  };
  for (const auto& e : kEntries) {
    if (e.encoding == encoding) return e.iconv;
  }
  return nullptr;
}

// windows-1252 leaves five bytes unassigned, which browsers decode as the C1 control of the same
// number; iconv refuses them.
bool is_windows1252_gap(uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Gives nothing only when no converter can be had. Malformed input does not fail the call but
// leaves replacements in the text.
std::optional<std::string> decode_with_iconv(std::string_view in, std::string_view encoding) {
  const char* name = iconv_name(encoding);
  if (name == nullptr) return std::nullopt;
  GIConv cd = g_iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<GIConv>(-1)) return std::nullopt;
  const bool windows1252 = encoding == "windows-1252";
  std::string out;
  std::string chunk(4096, '\0');
  gchar* src = const_cast<gchar*>(in.data());
  gsize src_left = in.size();
  while (src_left > 0) {
    gchar* dst = chunk.data();
    gsize dst_left = chunk.size();
    const gsize rc = g_iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(chunk.data(), chunk.size() - dst_left);
    if (rc != static_cast<gsize>(-1)) continue;
    // The chunk is full. Its content is already in `out` and `src` has moved past what was
    // converted, so the next round goes on with an empty chunk.
    if (errno == E2BIG) continue;
    if (errno == EILSEQ && src_left > 0) {
      const auto b = static_cast<uint8_t>(*src);
      if (windows1252 && is_windows1252_gap(b)) {
        base::append_utf8(out, b);
      } else {
        out += kReplacement;
      }
      ++src;
      --src_left;
      // Puts the converter back into its initial state, so a stateful encoding such as ISO-2022-JP
      // starts afresh after a bad byte.
      g_iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    // An incomplete sequence at the end, or any other error: one replacement ends the text.
    out += kReplacement;
    break;
  }
  gchar* dst = chunk.data();
  gsize dst_left = chunk.size();
  // With no input, iconv writes out what it may still hold back from the last characters, so this
  // must come before the close.
  g_iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(chunk.data(), chunk.size() - dst_left);
  g_iconv_close(cd);
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, std::string_view encoding) {
  // The marks are tested before the name, and the mark itself is cut off. substr clamps its
  // length, so input shorter than a mark simply does not match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return base::utf8_lossy(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
  if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
  if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
  if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
  if (encoding == "x-user-defined") return decode_user_defined(bytes);
  if (encoding == "replacement") return bytes.empty() ? "" : std::string(kReplacement);
  if (encoding != "UTF-8") {
    if (auto text = decode_with_iconv(bytes, encoding)) return std::move(*text);
  }
  return base::utf8_lossy(bytes);
}

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  std::string_view encoding = "UTF-8";
  if (content_type) {
    if (auto label = media_type_parameter(*content_type, "charset")) {
      if (auto found = encoding_for_label(*label)) encoding = *found;
    }
  }
  return decode_text(body, encoding);
}

}  // namespace zelvo::platform::http
