/*
 * Checks base64 encoding and decoding in four forms, made of two alphabets with and without
 * padding. A form accepts only its own canonical text, while base64_decode_any tries the forms in
 * order and reports the last one's failure. Exact error texts, with the symbol's byte value and
 * its offset, are part of what is checked. The tables give fixed inputs and results, and a closing
 * round trip decodes what each form has encoded.
 */
#include "platform/codec/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::platform::codec {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(Base64, EncodesInEachForm) {
  struct Case {
    std::string input;
    Base64Form form;
    std::string expected;
  };
  // Picked because it needs both symbols in which the alphabets differ. The bits of FB FF split
  // into 111110, 111111 and 1111 filled up with 00, so 62, 63 and 60, written "+/8" in the
  // standard alphabet and "-_8" in the URL-safe one.
  const std::string binary("\xFB\xFF", 2);
  const Case cases[] = {
      {"", Base64Form::standard, ""},
      {"h", Base64Form::standard, "aA=="},
      {"hi", Base64Form::standard, "aGk="},
      {"hi!", Base64Form::standard, "aGkh"},
      {"hi!?", Base64Form::standard_no_pad, "aGkhPw"},
      {binary, Base64Form::standard, "+/8="},
      {binary, Base64Form::standard_no_pad, "+/8"},
      {binary, Base64Form::url_safe, "-_8="},
      {binary, Base64Form::url_safe_no_pad, "-_8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.input, c.form), c.expected) << c.input;
  }
}

// The accepted page forms, tried in order; the first that decodes wins.
TEST(Base64, DecodeAnyAcceptsTheFourFormsInOrder) {
  struct Case {
    std::string input;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"aGk=", bytes({0x68, 0x69})},
      {"aGk", bytes({0x68, 0x69})},
      {"+/8=", bytes({0xFB, 0xFF})},
      {"+/8", bytes({0xFB, 0xFF})},
      {"-_8=", bytes({0xFB, 0xFF})},
      {"-_8", bytes({0xFB, 0xFF})},
      {"", {}},
      {"aGVsbG8gd29ybGQ=", bytes({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'})},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode_any(c.input);
    ASSERT_TRUE(decoded.ok()) << c.input << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.expected) << c.input;
  }
}

// Which single form takes which text.
TEST(Base64, EachFormTakesOnlyItsOwnText) {
  struct Case {
    std::string input;
    bool standard, standard_no_pad, url_safe, url_safe_no_pad;
  };
  // Padding and alphabet decide which form fits. "aGkh" is a full group of four without + / - or
  // _, so it needs no padding and suits all four forms, as empty text does.
  const Case cases[] = {
      {"aGk=", true, false, true, false},  {"aGk", false, true, false, true},
      {"+/8=", true, false, false, false}, {"+/8", false, true, false, false},
      {"-_8=", false, false, true, false}, {"-_8", false, false, false, true},
      {"", true, true, true, true},        {"aGkh", true, true, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode(c.input, Base64Form::standard).ok(), c.standard) << c.input;
    EXPECT_EQ(base64_decode(c.input, Base64Form::standard_no_pad).ok(), c.standard_no_pad)
        << c.input;
    EXPECT_EQ(base64_decode(c.input, Base64Form::url_safe).ok(), c.url_safe) << c.input;
    EXPECT_EQ(base64_decode(c.input, Base64Form::url_safe_no_pad).ok(), c.url_safe_no_pad)
        << c.input;
  }
}

// When every form fails, the text is the description of the URL-safe unpadded form's failure.
TEST(Base64, DecodeAnyReportsTheLastFormsFailure) {
  struct Case {
    std::string input;
    std::string error;
  };
  // Five symbols are a full group and one left over, and a single symbol holds 6 bits, too few for
  // a byte: hence the length error. In "aGl" the last symbol l is 37, or 100101; its low two bits
  // are spare and must be zero, as they are in k, 36. A single "=" that would complete the group
  // is reported as wrong padding, other "=" as an invalid symbol.
  const Case cases[] = {
      {"aGk==", "Invalid symbol 61, offset 3."},
      {"ab+-", "Invalid symbol 43, offset 2."},
      {"abcd+bc-", "Invalid symbol 43, offset 4."},
      {"aGkh\naGk", "Invalid symbol 10, offset 4."},
      {"aGk= ", "Invalid symbol 32, offset 4."},
      {"a", "Invalid input length: 1"},
      {"aGkha", "Invalid input length: 5"},
      {"aGl", "Invalid last symbol 108, offset 2."},
      {"aGk=", "Invalid padding"},
      {"a===", "Invalid symbol 61, offset 1."},
      {"ab=c", "Invalid symbol 61, offset 2."},
      {"=", "Invalid symbol 61, offset 0."},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.input, Base64Form::url_safe_no_pad);
    ASSERT_FALSE(decoded.ok()) << c.input;
    EXPECT_EQ(decoded.error(), c.error) << c.input;
  }
  for (const auto& c : cases) {
    // Padded, canonical text that the standard form decodes, so base64_decode_any succeeds and has
    // no error to compare.
    if (c.input == "aGk=") continue;  // the other forms take this one
    auto decoded = base64_decode_any(c.input);
    ASSERT_FALSE(decoded.ok()) << c.input;
    EXPECT_EQ(decoded.error(), c.error) << c.input;
  }
}

TEST(Base64, PaddedFormsRequireCanonicalPaddingAndZeroSpareBits) {
  struct Case {
    std::string input;
    std::string error;
  };
  // "aA=" holds one byte and needs two "=". In "aB==" the symbol B is 1, which sets one of the
  // four spare bits, so the text is refused although dropping that bit would give a byte. Padding
  // may stand only at the end, so joined texts fail at the first "=".
  const Case cases[] = {
      {"aGk", "Invalid padding"},
      {"aA=", "Invalid padding"},
      {"aGl=", "Invalid last symbol 108, offset 2."},
      {"aB==", "Invalid last symbol 66, offset 1."},
      {"aGk=aGk=", "Invalid symbol 61, offset 3."},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.input, Base64Form::standard);
    ASSERT_FALSE(decoded.ok()) << c.input;
    EXPECT_EQ(decoded.error(), c.error) << c.input;
  }
}

TEST(Base64, LineBrokenTextIsRejected) {
  std::string long_text(200, 'x');
  std::string encoded = base64_encode(long_text);
  // 200 bytes encode to 268 characters, so the break falls inside the text. The decoder skips no
  // white space: the carriage return, byte 13, is refused at offset 76.
  std::string wrapped = encoded.substr(0, 76) + "\r\n" + encoded.substr(76);
  auto decoded = base64_decode_any(wrapped);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "Invalid symbol 13, offset 76.");
}

TEST(Base64, EveryByteValueRoundTripsInEveryForm) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  for (auto form : {Base64Form::standard, Base64Form::standard_no_pad, Base64Form::url_safe,
                    Base64Form::url_safe_no_pad}) {
    // 37 leaves a remainder of 1 when divided by 3, so the lengths 0, 37, 74 and so on go through
    // all three endings: no spare bytes, one and two.
    for (std::size_t len = 0; len <= all.size(); len += 37) {
      std::span<const uint8_t> part(all.data(), len);
      auto decoded = base64_decode(base64_encode(part, form), form);
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      EXPECT_EQ(*decoded, std::vector<uint8_t>(part.begin(), part.end()));
    }
  }
  auto text = base64_decode_any_text("aGk");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "hi");
}

}  // namespace
}  // namespace zelvo::platform::codec
