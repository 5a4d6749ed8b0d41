#include "mail/cache/folded_text.h"

#include <glib.h>

#include <algorithm>

namespace zelvo::mail {

namespace {

// Whether a text made of this character (and others like it) is already in NFC: a starter that no
// normalisation changes and that never composes with a neighbour of these ranges. Latin up to the
// combining marks, Greek and Cyrillic without their three singletons and combining marks, kana and
// the unified CJK ideographs: the text mail mostly carries.
bool stays_in_nfc(gunichar c) {
  if (c < 0x300) return true;
  if (c >= 0x370 && c <= 0x52f) {
    return c != 0x374 && c != 0x37e && c != 0x387 && (c < 0x483 || c > 0x489);
  }
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30a1 && c <= 0x30fa) ||
         (c >= 0x4e00 && c <= 0x9fff);
}

std::optional<std::string> changed(std::string out, std::string_view text) {
  if (out == text) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> folded_text(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::nullopt;
  }
  bool normal_already = true;
  for (const char* p = text.data(); p < text.data() + text.size() && normal_already;
       p = g_utf8_next_char(p)) {
    normal_already = stays_in_nfc(g_utf8_get_char(p));
  }
  if (normal_already) {
    // Normalising would change nothing: only the case folding is left (the common case, and the
    // cheaper half).
    gchar* fold = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    std::string out = fold;
    g_free(fold);
    return changed(std::move(out), text);
  }
  gchar* normal =
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (normal == nullptr) return std::nullopt;
  gchar* fold = g_utf8_casefold(normal, -1);
  g_free(normal);
  std::string out = fold;
  g_free(fold);
  return changed(std::move(out), text);
}

std::string folded_or_same(std::string_view text) {
  auto folded = folded_text(text);
  return folded ? std::move(*folded) : std::string(text);
}

}  // namespace zelvo::mail
