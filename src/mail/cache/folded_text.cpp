#include "mail/cache/folded_text.h"

#include <glib.h>

#include <array>
#include <cstring>

namespace zelvo::mail {

namespace {

// Below this code point every character has its own entry in the fold table: Latin, Greek,
// Cyrillic and the combining marks between them.
constexpr gunichar kTableEnd = 0x530;

// Whether a text made of this character (and others like it) is already in NFC: a starter that no
// normalisation changes and that never composes with a neighbour of these ranges. Latin up to the
// combining marks, Greek and Cyrillic without their three singletons and combining marks, kana and
// the unified CJK ideographs: the text mail mostly carries. Kana and ideographs have no case.
bool stays_in_nfc(gunichar c) {
  if (c < 0x300) return true;
  if (c >= 0x370 && c < kTableEnd) {
    return c != 0x374 && c != 0x37e && c != 0x387 && (c < 0x483 || c > 0x489);
  }
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30a1 && c <= 0x30fa) ||
         (c >= 0x4e00 && c <= 0x9fff);
}

// One character's case folding in UTF-8 (at most three characters, as U+0390 becomes).
struct Fold {
  std::array<char, 12> bytes{};
  uint8_t size = 0;
};

// The case folding of every character below kTableEnd, made once from GLib's own, so that folding
// a text takes no allocation per character or per text.
const std::array<Fold, kTableEnd>& fold_table() {
  static const auto table = [] {
    std::array<Fold, kTableEnd> out{};
    for (gunichar c = 0; c < kTableEnd; ++c) {
      char utf8[6];
      gint length = g_unichar_to_utf8(c, utf8);
      gchar* fold = g_utf8_casefold(utf8, length);
      size_t size = c == 0 ? 0 : std::strlen(fold);
      if (size <= out[c].bytes.size()) {
        std::memcpy(out[c].bytes.data(), fold, size);
        out[c].size = static_cast<uint8_t>(size);
      }
      g_free(fold);
    }
    return out;
  }();
  return table;
}

std::optional<std::string> changed(std::string out, std::string_view text) {
  if (out == text) return std::nullopt;
  return out;
}

// Normalised (NFC) then case-folded by GLib: for text with characters beyond the fold table.
std::optional<std::string> normalised_and_folded(std::string_view text) {
  gchar* normal =
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (normal == nullptr) return std::nullopt;
  gchar* fold = g_utf8_casefold(normal, -1);
  g_free(normal);
  std::string out = fold;
  g_free(fold);
  return changed(std::move(out), text);
}

}  // namespace

std::optional<std::string> folded_text(std::string_view text) {
  size_t ascii_prefix = 0;
  while (ascii_prefix < text.size() && static_cast<unsigned char>(text[ascii_prefix]) < 0x80) {
    ++ascii_prefix;
  }
  if (ascii_prefix == text.size() ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::nullopt;
  }
  // Text already in NFC needs only the case folding (the common case, and the cheaper half): one
  // pass through the table, falling back to GLib at the first character that may need normalising.
  const auto& table = fold_table();
  std::string out;
  out.reserve(text.size() + 8);
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++p;
      continue;
    }
    const gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (!stays_in_nfc(c)) return normalised_and_folded(text);
    if (c < kTableEnd) {
      out.append(table[c].bytes.data(), table[c].size);
    } else {
      out.append(p, static_cast<size_t>(next - p));
    }
    p = next;
  }
  return changed(std::move(out), text);
}

std::string folded_or_same(std::string_view text) {
  auto folded = folded_text(text);
  return folded ? std::move(*folded) : std::string(text);
}

}  // namespace zelvo::mail
