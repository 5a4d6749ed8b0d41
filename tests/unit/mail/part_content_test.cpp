// A part's content decoded from the message's bytes in pieces: every transfer encoding, contents
// far larger than one piece, and a message that keeps its bytes when it moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mail/message/mime_parts.h"
#include "platform/codec/base64.h"
#include "support/noise.h"

namespace zelvo::mail {
namespace {

std::string in_lines(const std::string& encoded, size_t width) {
  std::string out;
  for (size_t at = 0; at < encoded.size(); at += width) {
    out.append(encoded, at, width);
    out += "\r\n";
  }
  return out;
}

std::string base64_lines(const std::string& bytes) {
  return in_lines(platform::codec::base64_encode(bytes), 76);
}

// Quoted-printable with every byte that is no plain printable character escaped, and a soft line
// break at least every 73 characters.
std::string quoted_printable(const std::string& bytes) {
  std::string out;
  size_t column = 0;
  for (unsigned char b : bytes) {
    if (column >= 70) {
      out += "=\r\n";
      column = 0;
    }
    if (b >= 33 && b <= 126 && b != '=') {
      out += static_cast<char>(b);
      ++column;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "=%02X", b);
      out += escaped;
      column += 3;
    }
  }
  return out;
}

// A message whose part 2 is an application/octet-stream attachment with `encoding` (none: no
// Content-Transfer-Encoding field) and `body` as its encoded content.
std::string message_with(const std::string& encoding, const std::string& body) {
  std::string m =
      "From: a@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=PARTS\r\n\r\n"
      "--PARTS\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
      "--PARTS\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=x.bin\r\n";
  if (!encoding.empty()) m += "Content-Transfer-Encoding: " + encoding + "\r\n";
  return m + "\r\n" + body + "\r\n--PARTS--\r\n";
}

TEST(PartContent, EachTransferEncodingIsUndone) {
  const std::string large = test::noise_bytes(300 * 1024 + 17);
  struct Case {
    const char* name;
    std::string encoding;
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"base64", "base64", "SGVsbG8s\r\nIHdvcmxk\r\n", "Hello, world"},
      {"base64 with padding", "base64", "YWI=", "ab"},
      {"base64 ending in a cut group, which is dropped", "base64", "YWJj\r\nZA", "abc"},
      {"base64 larger than a piece", "base64", base64_lines(large), large},
      {"quoted-printable", "quoted-printable", "caf=C3=A9 a=3Db=\r\nc", "caf\xC3\xA9 a=bc"},
      {"quoted-printable larger than a piece", "quoted-printable", quoted_printable(large), large},
      {"uuencode", "x-uuencode", "begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n", "Cat"},
      {"7bit", "7bit", "plain text", "plain text"},
      {"8bit", "8bit", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"binary", "binary", std::string("\x00\x01\xff", 3), std::string("\x00\x01\xff", 3)},
      {"no encoding named", "", "as it is", "as it is"},
      {"unknown encoding", "x-unknown", "as it is", "as it is"},
  };
  for (const Case& c : cases) {
    auto message = MimeMessage::parse(message_with(c.encoding, c.body));
    ASSERT_TRUE(message.has_value()) << c.name;
    auto content = message->structure().part_content(2);
    ASSERT_TRUE(content.has_value()) << c.name;
    EXPECT_EQ(content->size(), c.expected.size()) << c.name;
    EXPECT_TRUE(*content == c.expected) << c.name;
  }
}

TEST(PartContent, AMessageKeepsItsBytesWhenItMoves) {
  const std::string bytes = test::noise_bytes(200 * 1024);
  std::vector<MimeMessage> kept;
  {
    std::string text = message_with("base64", base64_lines(bytes));
    auto parsed = MimeMessage::parse(std::move(text));
    ASSERT_TRUE(parsed.has_value());
    kept.push_back(std::move(*parsed));
  }
  // Reading a part twice reads the same bytes again.
  for (int i = 0; i < 2; ++i) {
    auto content = kept.front().structure().part_content(2);
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(*content == bytes);
  }
  // A message short enough to be held inside its string object moves as well.
  auto short_one = MimeMessage::parse("A: b\r\n\r\nhi");
  ASSERT_TRUE(short_one.has_value());
  std::vector<MimeMessage> small;
  small.push_back(std::move(*short_one));
  short_one.reset();
  EXPECT_EQ(small.front().structure().part_content(0), "hi");
}

}  // namespace
}  // namespace zelvo::mail
