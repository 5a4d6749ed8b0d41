// Reply bodies turned into text: charset labels, media type parameters, byte-order marks and
// malformed input.
#include <gtest/gtest.h>

#include "platform/http/charset_decode.h"
#include "platform/http/charset_labels.h"
#include "platform/http/media_type.h"

namespace zelvo::platform::http {
namespace {

TEST(CharsetLabels, ResolveAsTheEncodingStandardSays) {
  struct Case {
    std::string_view label;
    std::optional<std::string_view> encoding;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {"  UTF8\t", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"windows-1251", "windows-1251"},
      {"cp1251", "windows-1251"},
      {"utf-16", "UTF-16LE"},
      {"UTF-16BE", "UTF-16BE"},
      {"koi8-r", "KOI8-R"},
      {"gb2312", "GBK"},
      {"shift_jis", "Shift_JIS"},
      {"iso-2022-kr", "replacement"},
      {"x-user-defined", "x-user-defined"},
      {"no-such-charset", std::nullopt},
      {"", std::nullopt},
      {"utf-8x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
}

TEST(MediaType, CharsetParameter) {
  struct Case {
    std::string_view value;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"text/xml; charset=windows-1251", "windows-1251"},
      {"text/html;charset=\"ISO-8859-1\"", "ISO-8859-1"},
      {"text/plain; format=flowed; CHARSET=utf-8", "utf-8"},
      {"text/plain", std::nullopt},
      {"text/plain; charset=", std::nullopt},  // does not parse
      {"text; charset=utf-16", std::nullopt},  // no subtype
      {"charset=utf-16", std::nullopt},
      {"", std::nullopt},
      {"text/plain; charset=\"unterminated", std::nullopt},
      {"text/plain; charset=a; charset=b", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_type_parameter(c.value, "charset"), c.charset) << c.value;
  }
}

TEST(DecodeBodyText, ByContentTypeWithBomAndReplacement) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string_view> content_type;
    std::string text;
  };
  const Case cases[] = {
      {"no header means UTF-8", "gr\xC3\xBC\xC3\x9F", std::nullopt, "grüß"},
      {"latin1 label", "caf\xE9 \x80", "text/html; charset=iso-8859-1", "café €"},
      {"windows-1252 gap bytes", "\x81\x8D", "text/plain; charset=windows-1252",
       "\xC2\x81\xC2\x8D"},
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "text/xml; charset=windows-1251", "Привет"},
      {"utf-16 is little-endian", std::string("h\0i\0", 4), "text/plain; charset=utf-16", "hi"},
      {"utf-16be", std::string("\0h\0i", 4), "text/plain; charset=utf-16be", "hi"},
      {"utf-16 surrogate pair", std::string("\x3D\xD8\x00\xDE", 4), "text/plain; charset=utf-16le",
       "\xF0\x9F\x98\x80"},
      {"utf-16 lone surrogate and odd byte",
       std::string("\x3D\xD8"
                   "a\0"
                   "b",
                   5),
       "text/plain; charset=utf-16le",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD"},
      {"unknown label means UTF-8", "gr\xC3\xBC", "text/plain; charset=bogus", "grü"},
      {"unparsable header means UTF-8", "gr\xC3\xBC", "not a media type", "grü"},
      {"UTF-8 BOM dropped", "\xEF\xBB\xBFhello", "text/plain", "hello"},
      {"BOM overrides the label", "\xEF\xBB\xBFgr\xC3\xBC", "text/plain; charset=windows-1252",
       "grü"},
      {"UTF-16LE BOM overrides UTF-8", std::string("\xFF\xFEh\0", 4), "text/plain", "h"},
      {"UTF-16BE BOM", std::string("\xFE\xFF\0h", 4), std::nullopt, "h"},
      {"malformed UTF-8",
       "a\xFF"
       "b\xE2\x82"
       "c\xC3",
       std::nullopt,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"},
      {"overlong and surrogate UTF-8", "\xC0\xAF\xED\xA0\x80", std::nullopt,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"replacement encoding", "anything", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
      {"replacement encoding, empty", "", "text/plain; charset=iso-2022-kr", ""},
      {"x-user-defined", "a\x80", "text/plain; charset=x-user-defined", "a\xEF\x9E\x80"},
      {"shift_jis", "\x93\xFA\x96\x7B", "text/plain; charset=shift_jis", "日本"},
      {"invalid shift_jis byte",
       "a\xA0"
       "b",
       "text/plain; charset=euc-jp",
       "a\xEF\xBF\xBD"
       "b"},
      {"empty body", "", "text/plain; charset=windows-1251", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.name;
  }
}

}  // namespace
}  // namespace zelvo::platform::http
