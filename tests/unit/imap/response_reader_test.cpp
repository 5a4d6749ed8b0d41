// The response reader's buffer: literals arriving in pieces of any size are framed whole, room is
// made for no more than a literal is known to need (and an announced size is believed only in
// steps), and a large buffer is given back once its responses have been read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/imap/response_reader.h"
#include "unit/imap/scripted_stream.h"

namespace zelvo::platform::imap {
namespace {

// A scripted server that also records the most buffer the reader could have held at one time:
// the bytes handed out so far plus the room offered for the next read. Meant for a script of one
// response, whose bytes all stay in the buffer until it is complete.
class MeasuredStream final : public net::Stream {
 public:
  explicit MeasuredStream(std::vector<Step> script) : inner_(std::move(script)) {}

  void set_deadline(net::TimePoint d) override { inner_.set_deadline(d); }
  net::TimePoint deadline() const override { return inner_.deadline(); }
  net::NetResult<size_t> read_some(char* buf, size_t capacity) override {
    note(capacity);
    auto r = inner_.read_some(buf, capacity);
    if (r.ok()) handed_ += *r;
    return r;
  }
  net::NetResult<std::optional<size_t>> read_some_until(char* buf, size_t capacity,
                                                        net::TimePoint until) override {
    note(capacity);
    auto r = inner_.read_some_until(buf, capacity, until);
    if (r.ok() && *r) handed_ += **r;
    return r;
  }
  net::NetResult<void> write_all(std::string_view data) override { return inner_.write_all(data); }
  void close() override { inner_.close(); }
  bool is_open() const override { return inner_.is_open(); }
  bool timed_out() const override { return inner_.timed_out(); }

  size_t peak() const { return peak_; }

 private:
  void note(size_t capacity) { peak_ = std::max(peak_, handed_ + capacity); }

  ScriptedStream inner_;
  size_t handed_ = 0;
  size_t peak_ = 0;
};

constexpr size_t kMinRead = 16 * 1024;
constexpr size_t kMaxReserve = 16 * 1024 * 1024;

std::string pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + i * 7 % 26);
  return out;
}

std::string fetch_with_body(const std::string& body) {
  return "* 1 FETCH (UID 5 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
}

std::string body_of(const Response& r) {
  const Value* v = fetch_item(r, "BODY[]");
  return v != nullptr ? v->text : std::string("<none>");
}

TEST(ResponseReader, LiteralsArriveWholeInPiecesOfAnySize) {
  struct Case {
    size_t body;
    size_t chunk;  // the most one read hands out; 0: all at once
  };
  const Case cases[] = {{0, 1},          {10, 1},     {3000, 7},       {100000, 4096},
                        {100000, 99999}, {600000, 0}, {600000, 65536}, {2000000, 16384}};
  for (const Case& c : cases) {
    const std::string body = pattern(c.body);
    ScriptedStream stream({Step{Step::Server, fetch_with_body(body), c.chunk},
                           Step{Step::Server, "* 2 FETCH (UID 6 BODY[] {3}\r\nxyz)\r\n", c.chunk},
                           Step{Step::Server, "A1 OK done\r\n", c.chunk}});
    ResponseReader reader(stream);
    auto first = reader.next();
    ASSERT_TRUE(first.ok()) << c.body << "/" << c.chunk;
    EXPECT_EQ(body_of(*first), body) << c.body << "/" << c.chunk;
    auto second = reader.next();
    ASSERT_TRUE(second.ok()) << c.body << "/" << c.chunk;
    EXPECT_EQ(body_of(*second), "xyz");
    auto done = reader.next();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->tag, "A1");
  }
}

TEST(ResponseReader, RoomForALiteralIsWhatItNeedsAndAnAnnouncedSizeIsBelievedInSteps) {
  const std::string body = pattern(3 * 1024 * 1024);
  const std::string response = fetch_with_body(body);
  for (size_t chunk : {size_t{4096}, size_t{1 << 20}}) {
    MeasuredStream stream({Step{Step::Server, response, chunk}});
    ResponseReader reader(stream);
    auto r = reader.next();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(body_of(*r), body);
    EXPECT_LE(stream.peak(), response.size() + 2 * kMinRead) << chunk;
  }

  // A server that announces 4 GB and sends a few bytes gets no more than one step of room.
  MeasuredStream liar({Step{Step::Server, "* 1 FETCH (BODY[] {4000000000}\r\nabc", 0}});
  ResponseReader reader(liar);
  EXPECT_FALSE(reader.next().ok());
  EXPECT_LE(liar.peak(), kMaxReserve + kMinRead);
}

TEST(ResponseReader, ALargeBufferIsGivenBackOnceItsResponsesAreRead) {
  const std::string body = pattern(2 * 1024 * 1024);
  // Nothing after the large response: all of its room goes.
  {
    ScriptedStream stream(
        {Step{Step::Server, fetch_with_body(body), 0}, Step{Step::Server, "A1 OK done\r\n", 0}});
    ResponseReader reader(stream);
    auto large = reader.next();
    ASSERT_TRUE(large.ok());
    EXPECT_EQ(body_of(*large), body);
    EXPECT_EQ(reader.capacity(), 0u);
    auto done = reader.next();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->tag, "A1");
    EXPECT_LE(reader.capacity(), kMinRead);
  }
  // The next responses arrived with it: they stay, in a buffer of the usual size.
  {
    ScriptedStream stream(
        {Step{Step::Server, fetch_with_body(body) + "A1 OK done\r\n* 3 EXISTS\r\n", 0}});
    ResponseReader reader(stream);
    auto large = reader.next();
    ASSERT_TRUE(large.ok());
    EXPECT_EQ(body_of(*large), body);
    EXPECT_LE(reader.capacity(), kMinRead);
    auto done = reader.next();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->tag, "A1");
    auto exists = reader.next();
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(exists->is("EXISTS"));
    EXPECT_EQ(exists->number, 3u);
  }
}

TEST(ResponseReader, ALongLineWithoutLiteralsIsReadWhole) {
  std::string line = "* SEARCH";
  for (int i = 1; i <= 300000; ++i) line += " " + std::to_string(i);
  ScriptedStream stream({Step{Step::Server, line + "\r\n", 8192}});
  ResponseReader reader(stream);
  auto r = reader.next();
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->data.size(), 300000u);
  EXPECT_EQ(r->data.back().number, 300000u);
}

TEST(ResponseReader, AResponsePastItsLimitsIsAParseErrorBeforeItsRoomIsMade) {
  const ResponseLimits limits{.max_literal = 1000, .max_text = 64 * 1024, .max_kept = 0};
  struct Row {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"a line longer than the text limit", "* OK " + std::string(200 * 1024, 'x') + "\r\n",
       "parse: response longer than 65536 bytes outside its literals"},
      {"lines around small literals, longer in sum",
       [] {
         std::string r = "* 1 FETCH (";
         for (int i = 0; i < 40; ++i) r += "X" + std::string(2000, 'a') + " {2}\r\nab ";
         return r + ")\r\n";
       }(),
       "parse: response longer than 65536 bytes outside its literals"},
      {"a literal larger than the largest message", fetch_with_body(std::string(1001, 'b')),
       "parse: literal of 1001 bytes is larger than the limit of 1000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MeasuredStream stream({Step{Step::Server, row.bytes, 4096}});
    ResponseReader reader(stream);
    reader.set_limits(limits);
    auto r = reader.next();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), row.error);
    EXPECT_LE(stream.peak(), limits.max_text + limits.max_literal + 2 * kMinRead);
  }
  MeasuredStream fits({Step{Step::Server, fetch_with_body(std::string(1000, 'b')), 4096}});
  ResponseReader reader(fits);
  reader.set_limits(limits);
  auto r = reader.next();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(body_of(*r), std::string(1000, 'b'));
}

}  // namespace
}  // namespace zelvo::platform::imap
