#include "mail/cache/folded_text.h"

#include <glib.h>

#include <algorithm>

namespace zelvo::mail {

std::optional<std::string> folded_text(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::nullopt;
  }
  gchar* normal =
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (normal == nullptr) return std::nullopt;
  gchar* fold = g_utf8_casefold(normal, -1);
  g_free(normal);
  std::string out = fold;
  g_free(fold);
  if (out == text) return std::nullopt;
  return out;
}

std::string folded_or_same(std::string_view text) {
  auto folded = folded_text(text);
  return folded ? std::move(*folded) : std::string(text);
}

}  // namespace zelvo::mail
