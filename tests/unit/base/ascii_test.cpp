// ASCII case and classes: only the 26 letters change case; every other byte, UTF-8 included,
// stays as it is.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::base {
namespace {

TEST(Ascii, CaseChangesTouchOnlyAsciiLetters) {
  struct Case {
    std::string text, lower, upper;
  };
  // The characters @ [ ` { stand directly before and after the two letter ranges, so a range that
  // is off by one shows up here. The last row passes its length explicitly, because a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"", "", ""},
      {"Content-Type: Text/HTML", "content-type: text/html", "CONTENT-TYPE: TEXT/HTML"},
      {"straße ÉCOLE", "straße École", "STRAßE ÉCOLE"},
      {"@[`{", "@[`{", "@[`{"},
      {std::string("A\0z\xff", 4), std::string("a\0z\xff", 4), std::string("A\0Z\xff", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(ascii_upper(c.text), c.upper) << c.text;
  }
}

TEST(Ascii, EqualityIgnoresAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // "[" and "{" differ only in bit 0x20, just as "A" and "a" do, so comparing with that bit masked
  // out would wrongly match them.
  const Case cases[] = {
      {"\\Noselect", "\\NOSELECT", true},
      {"inbox", "INBOX", true},
      {"", "", true},
      {"INBOX", "INBOX ", false},
      {"É", "é", false},
      {"[", "{", false},
      {"a", std::string_view("a\0", 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Ascii, Classes) {
  // The counter is an int so that it can pass 255 and end the loop; where char is signed, bytes
  // from 128 up arrive as negative values.
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool digit = i >= '0' && i <= '9';
    const bool alpha = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z');
    EXPECT_EQ(is_ascii_digit(c), digit) << i;
    EXPECT_EQ(is_ascii_alpha(c), alpha) << i;
    EXPECT_EQ(is_ascii_alnum(c), digit || alpha) << i;
  }
}

}  // namespace
}  // namespace zelvo::base
