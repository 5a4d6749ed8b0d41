// Framing: where a response ends, literals included, whatever the pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imap/framer.h"
#include "platform/imap/response_reader.h"
#include "unit/imap/scripted_stream.h"

namespace zelvo::platform::imap {
namespace {

// Feeds `stream` to a framer in pieces of `step` bytes and answers the lengths of the responses.
std::vector<size_t> frame_all(const std::string& stream, size_t step) {
  std::vector<size_t> lengths;
  ResponseFramer framer;
  size_t start = 0;
  size_t have = 0;
  while (start < stream.size()) {
    have = std::min(stream.size(), have + step);
    for (;;) {
      auto r = framer.scan(std::string_view(stream).substr(start, have - start));
      EXPECT_TRUE(r.ok());
      if (!r.ok() || !*r) {
        break;
      }
      lengths.push_back(**r);
      start += **r;
    }
    if (have == stream.size() && start < stream.size()) {
      break;
    }
  }
  return lengths;
}

TEST(Framer, FindsEveryResponseWhateverThePieces) {
  const std::string stream =
      "* 1 EXISTS\r\n"
      "* 1 FETCH (BODY[] {13}\r\nab\r\n{3}\r\ncd\r\n UID 5 BODY[1] {3}\r\nxyz)\r\n"
      "* LIST () \"/\" {3}\r\n{9}\r\n"
      "A1 OK done\n"
      "+ go\r\n";
  const std::vector<size_t> expected = {12, 63, 24, 11, 6};
  for (size_t step : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    EXPECT_EQ(frame_all(stream, step), expected) << "step " << step;
  }
}

TEST(Framer, TellsHowManyBytesALiteralStillNeeds) {
  ResponseFramer framer;
  std::string head = "* 1 FETCH (BODY[] {1000}\r\n";
  auto r = framer.scan(head);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(framer.literal_missing(head.size()), 1000u);
  EXPECT_EQ(framer.literal_missing(head.size() + 400), 600u);
}

TEST(Framer, RefusesLiteralSizesBeyond32Bits) {
  for (const char* raw : {"* 1 FETCH (X {4294967296}\r\n", "* 1 FETCH (X {12345678901}\r\n"}) {
    ResponseFramer framer;
    auto r = framer.scan(raw);
    ASSERT_FALSE(r.ok()) << raw;
    EXPECT_EQ(r.error().kind, ErrorKind::Parse);
  }
}

TEST(Framer, LineEndingInBracesIsALiteralOnlyWithDigits) {
  for (const char* raw : {"* OK {}\r\n", "* OK {x}\r\n", "* OK }\r\n", "* OK 5}\r\n"}) {
    ResponseFramer framer;
    auto r = framer.scan(raw);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(**r, std::string(raw).size()) << raw;
  }
}

TEST(ResponseReader, ReadsALargeLiteralInPiecesAndKeepsTheNextResponse) {
  std::string body(3 * 1024 * 1024 + 17, 'x');
  for (size_t i = 0; i < body.size(); i += 997) {
    body[i] = '\n';
  }
  std::string wire = "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body +
                     ")\r\n* 2 EXISTS\r\nA1 OK";
  ScriptedStream stream({{Step::Server, wire, 4096}, {Step::Server, " done\r\n"}});
  ResponseReader reader(stream);
  auto first = reader.next();
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(fetch_item(*first, "BODY[]")->text, body);
  auto second = reader.next();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(to_debug_string(*second), "* 2 EXISTS");
  auto third = reader.next();
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(to_debug_string(*third), "A1 OK done");
  auto end = reader.next();
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(end.error().kind, ErrorKind::ConnectionLost);
}

}  // namespace
}  // namespace zelvo::platform::imap
