/*
 * Converts mailbox names between the server's modified UTF-7 and UTF-8, and lower-cases text for
 * comparison. Decoding copies plain characters and sends each "&...-" segment through base64 to
 * UTF-16 and on to UTF-8. Encoding goes the other way, gathering neighbouring characters that need
 * it into one segment. The two are not exact inverses: encoding leaves a pure ASCII name alone,
 * even one with a bare "&".
 */
#include "mail/imap/mailbox_names.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "platform/codec/base64.h"

namespace zelvo::mail {

namespace {

// Big-endian UTF-16 (an odd last byte ignored) as UTF-8; nullopt for an unpaired surrogate.
std::optional<std::string> utf16be_to_utf8(const std::vector<uint8_t>& bytes) {
  std::string out;
  size_t units = bytes.size() / 2;
  auto unit_at = [&](size_t i) {
    return static_cast<uint32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit_at(i);
    if (u >= 0xdc00 && u <= 0xdfff) {
      return std::nullopt;
    }
    if (u >= 0xd800 && u <= 0xdbff) {
      if (i + 1 >= units) return std::nullopt;
      uint32_t low = unit_at(i + 1);
      if (low < 0xdc00 || low > 0xdfff) return std::nullopt;
      ++i;
      // Each half of the pair carries ten bits: 0xd83d 0xde00 gives 0x10000 + (0x3d << 10) + 0x200
      // = 0x1f600.
      u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
    }
    char utf8[6];
    out.append(utf8, static_cast<size_t>(g_unichar_to_utf8(u, utf8)));
  }
  return out;
}

std::optional<std::string> decode_segment(std::string_view segment) {
  std::string text(segment);
  for (char& ch : text) {
    if (ch == ',') ch = '/';
  }
  // Segments are sent without padding: "AOk" becomes "AOk=", which decodes to the bytes 00 e9, the
  // letter U+00E9.
  while (text.size() % 4 != 0) {
    text.push_back('=');
  }
  // Padded to whole groups, the standard form checks the padding and the spare bits.
  auto bytes = platform::codec::base64_decode(text, platform::codec::Base64Form::standard);
  if (!bytes) {
    return std::nullopt;
  }
  return utf16be_to_utf8(*bytes);
}

// A run of characters outside printable ASCII as one "&...-" segment.
void append_segment(std::string& out, std::string_view utf8) {
  std::string utf16;
  const char* p = utf8.data();
  const char* end = utf8.data() + utf8.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Steps over one byte only, so decoding picks up again at the next valid character and each
      // bad byte gives its own U+FFFD.
      c = 0xfffd;
      ++p;
    } else {
      p = g_utf8_next_char(p);
    }
    auto unit = [&utf16](uint32_t u) {
      utf16.push_back(static_cast<char>(u >> 8));
      utf16.push_back(static_cast<char>(u & 0xff));
    };
    if (c >= 0x10000) {
      unit(0xd800 + ((c - 0x10000) >> 10));
      unit(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      unit(c);
    }
  }
  std::string b64 = platform::codec::base64_encode(utf16);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  for (char& ch : b64) {
    if (ch == '/') ch = ',';
  }
  out += '&';
  out += b64;
  out += '-';
}

bool printable_ascii(char ch) {
  // Bytes from 0x80 up fail this whether char is signed (negative) or unsigned (above 0x7e).
  return ch >= 0x20 && ch <= 0x7e;
}

}  // namespace

std::string encode_mailbox_name(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  // A raw name such as "&AOk-" must pass unchanged; escaping its "&" would name another mailbox.
  if (ascii) {
    return std::string(name);
  }
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] == '&') {
      out += "&-";
      ++i;
    } else if (printable_ascii(name[i])) {
      out += name[i++];
    } else {
      // Every byte of a multi-byte character counts as unprintable, so the run never cuts one in
      // half. Control characters join it too.
      size_t j = i;
      while (j < name.size() && !printable_ascii(name[j])) ++j;
      append_segment(out, name.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

std::string decode_mailbox_name(std::string_view raw, BadSegment bad) {
  if (raw.find('&') == std::string_view::npos) {
    return std::string(raw);
  }
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    char ch = raw[i];
    if (ch != '&') {
      out.push_back(ch);
      ++i;
      continue;
    }
    size_t dash = raw.find('-', i + 1);
    if (dash == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    // An empty segment stands for "&" itself and must be caught before decode_segment, which would
    // turn it into no text.
    if (dash == i + 1) {
      out.push_back('&');
    } else if (auto text = decode_segment(raw.substr(i + 1, dash - i - 1))) {
      out += *text;
    } else if (bad == BadSegment::KeepRaw) {
      out.append(raw.substr(i, dash - i + 1));
    }
    i = dash + 1;
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  // GLib's check with a given length also refuses a NUL inside the text, so such text takes the
  // ASCII path instead of being cut short.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(lowered);
    g_free(lowered);
    return out;
  }
  return base::ascii_lower(text);
}

}  // namespace zelvo::mail
