// Folded text against its definition, NFC then Unicode case folding, for every character of the
// Basic Multilingual Plane alone, doubled and between ASCII letters: the shortcut that skips the
// normalisation of text already in NFC must give the same text.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mail/cache/folded_text.h"

namespace zelvo::mail {
namespace {

std::optional<std::string> by_definition(const std::string& text) {
  gchar* normal = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_DEFAULT_COMPOSE);
  gchar* fold = g_utf8_casefold(normal, -1);
  std::string out = fold;
  g_free(normal);
  g_free(fold);
  if (out == text) return std::nullopt;
  return out;
}

std::string utf8(gunichar c) {
  char buf[8];
  return std::string(buf, static_cast<size_t>(g_unichar_to_utf8(c, buf)));
}

TEST(FoldedText, EqualsNormalisingThenFoldingForEveryCharacter) {
  int differences = 0;
  for (gunichar c = 0x80; c <= 0xffff && differences < 20; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    const std::string ch = utf8(c);
    for (const std::string& text : {ch, ch + ch, "a" + ch + "Z", "É" + ch, ch + "\u0301"}) {
      if (folded_text(text) != by_definition(text)) {
        ++differences;
        ADD_FAILURE() << "U+" << std::hex << c << " in \"" << text << "\"";
      }
    }
  }
}

TEST(FoldedText, AsciiAndInvalidTextStayAsTheyAre) {
  EXPECT_EQ(folded_text("Plain ASCII"), std::nullopt);
  EXPECT_EQ(folded_text("bad \xff byte"), std::nullopt);
  EXPECT_EQ(folded_text("caf\xc3\xa9"), std::nullopt) << "already folded";
  EXPECT_EQ(folded_text("Stra\xc3\x9f"
                        "e"),
            "strasse");
  EXPECT_EQ(folded_or_same("ABC"), "ABC");
  EXPECT_EQ(folded_or_same("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
}  // namespace zelvo::mail
