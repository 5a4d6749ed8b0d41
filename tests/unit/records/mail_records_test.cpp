/*
 * Checks how mail records are read from JSON and written to it, both as text and as in-memory JSON
 * values. Readers run on valid input and on inputs with one defect, and the complete error text is
 * compared; reading text adds a line and column, reading a value does not. Writers are compared
 * byte for byte, which also fixes the key order: text from the column writers keeps the order of
 * the fields, while values dumped through dump_compact have sorted keys. Address and attachment
 * lists go through both directions and must come back equal.
 */
#include "records/mail_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using nlohmann::json;

// Builds the smallest request the tests treat as valid; attachments, reply headers and the sign
// and encrypt switches are absent. Every call returns a fresh value, so a test can change its copy
// freely.
json minimal_send_request() {
  return json::parse(R"({"from":{"name":"Me","email":"me@example.org"},
    "to":[{"name":"","email":"you@example.org"}],"cc":[],"bcc":[],
    "subject":"Hello","text_body":"hi","html_body":"<p>hi</p>","save_to_sent":true})");
}

// `expected` sets only what the request contains, so the equality check also proves that absent
// keys leave the member defaults untouched.
TEST(SendRequest, DefaultsAndOptionalsWhenAbsent) {
  auto read = send_request_from_value(minimal_send_request());
  ASSERT_TRUE(read.ok()) << read.error();
  SendRequest expected;
  expected.from = {"Me", "me@example.org"};
  expected.to = {{"", "you@example.org"}};
  expected.subject = "Hello";
  expected.text_body = "hi";
  expected.html_body = "<p>hi</p>";
  expected.save_to_sent = true;
  EXPECT_EQ(*read, expected);

  json full = minimal_send_request();
  // The second attachment uses the array form, whose elements follow the field order: filename,
  // content type, data. Its data `-_8` uses characters outside the standard base64 alphabet and
  // still comes back unchanged, so reading the record does not decode it.
  full["attachments"] = json::parse(R"([{"filename":"a.txt","content_type":"text/plain",
    "data_base64":"aGk="}, ["b.bin","application/octet-stream","-_8"]])");
  // Null means the same as an absent key for an optional field, unlike `attachments`, where null
  // is an error.
  full["in_reply_to"] = nullptr;
  full["references"] = "<r@x>";
  full["sign_message"] = true;
  full["encrypt_message"] = false;
  full["from"] = json::array({"Me", "me@example.org"});  // the array form of Address
  read = send_request_from_value(full);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->from, (Address{"Me", "me@example.org"}));
  ASSERT_EQ(read->attachments.size(), 2u);
  EXPECT_EQ(read->attachments[1], (AttachmentData{"b.bin", "application/octet-stream", "-_8"}));
  EXPECT_EQ(read->in_reply_to, std::nullopt);
  EXPECT_EQ(read->references, "<r@x>");
  EXPECT_TRUE(read->sign_message);
}

// Each case makes a single change to an accepted request, or replaces it whole, so the error can
// only stem from that change.
TEST(SendRequest, ReaderErrorTextsCarryNoPosition) {
  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  // Sets one key of a fresh request, replacing the value if the key is already there.
  auto with = [](const char* key, json value) {
    json j = minimal_send_request();
    j[key] = std::move(value);
    return j;
  };
  // Removes keys from a fresh request; erasing a key that is not there does nothing.
  auto without = [](std::initializer_list<const char*> keys) {
    json j = minimal_send_request();
    for (const char* k : keys) j.erase(k);
    return j;
  };
  // An unknown key is ignored, so the camelCase spelling is not reported itself; the error is
  // about the absent `text_body`.
  json camel = without({"text_body"});
  camel["textBody"] = "hi";
  // Values are not coerced: the text "true" is not a boolean, and null is neither a list nor a
  // string. Array forms must match the field count, with different errors for too few and too many
  // elements.
  const Case cases[] = {
      {"attachments null", with("attachments", nullptr), "invalid type: null, expected a sequence"},
      {"cc null", with("cc", nullptr), "invalid type: null, expected a sequence"},
      {"no save_to_sent", without({"save_to_sent"}), "missing field `save_to_sent`"},
      {"from as text", with("from", "me@example.org"),
       R"(invalid type: string "me@example.org", expected struct Address)"},
      {"camelCase body", camel, "missing field `text_body`"},
      {"address without email", with("to", json::parse(R"([{"name":"x"}])")),
       "missing field `email`"},
      {"short address array", with("from", json::array({"Me"})),
       "invalid length 1, expected struct Address with 2 elements"},
      {"long address array", with("from", json::array({"Me", "a@b", "c"})),
       "invalid length 3, expected fewer elements in array"},
      {"save_to_sent as text", with("save_to_sent", "true"),
       R"(invalid type: string "true", expected a boolean)"},
      {"subject null", with("subject", nullptr), "invalid type: null, expected a string"},
      {"not an object", json(5), "invalid type: integer `5`, expected struct SendRequest"},
      {"attachment missing data", with("attachments", json::parse(R"([{"filename":"a",
       "content_type":"b"}])")),
       "missing field `data_base64`"},
  };
  for (const auto& c : cases) {
    auto read = send_request_from_value(c.value);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
}

// The written text is compared exactly before it is read back, because a round trip alone would
// not notice a change in the stored format.
TEST(AddressList, CacheColumnTextRoundTrips) {
  EXPECT_EQ(address_list_to_json({}), "[]");
  auto empty = address_list_from_json("[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  const std::vector<Address> list = {{"Ann \"A\"", "ann@example.org"}, {"", "bob@example.org"}};
  const std::string text = address_list_to_json(list);
  EXPECT_EQ(
      text,
      R"([{"name":"Ann \"A\"","email":"ann@example.org"},{"name":"","email":"bob@example.org"}])");
  auto read = address_list_from_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, list);

  struct Case {
    std::string text, error;
  };
  // A field that is absent is noticed when the object closes, so `[{"name":"n"}]` reports its `}`
  // at column 13. A wrong string is reported at its closing quote, column 4, and a map in place of
  // the list at column 0, before its brace is consumed.
  const Case cases[] = {
      {R"([{"name":"n"}])", "missing field `email` at line 1 column 13"},
      {R"(["a"])", R"(invalid type: string "a", expected struct Address at line 1 column 4)"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[]x", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto bad = address_list_from_json(c.text);
    ASSERT_FALSE(bad.ok()) << c.text;
    EXPECT_EQ(bad.error(), c.error) << c.text;
  }
  // The value form sorts its keys, so `email` comes first here although the column text above
  // starts with `name`.
  EXPECT_EQ(dump_compact(address_to_value({"N", "e@x"})), R"({"email":"e@x","name":"N"})");
}

// The cache column is the text the JSON writer gives for the same list, whatever the texts hold.
TEST(AddressList, CacheColumnTextIsTheJsonWritersText) {
  // Covers 0x00 to 0x7F: control characters, the quote and the backslash. It is built by appending
  // because a C string literal converted to std::string would end at the NUL.
  std::string every_ascii;
  for (int ch = 0; ch < 0x80; ++ch) every_ascii += static_cast<char>(ch);
  // The last three lists hold malformed UTF-8: a lead byte without its continuation, a sequence
  // cut off at the end, the byte FF, and an encoded surrogate. Both writers must treat these bytes
  // identically.
  const std::vector<std::vector<Address>> lists = {
      {{every_ascii, "a@example.org"}},
      {{"Jürgen \"Jo\" Müller", "j\\m@example.org"}, {"山田 太郎", ""}, {"", "b@x"}},
      {{"tab\tend\r\n", "x/y@example.org"}, {"\x7f\x01", "\x1f@x"}},
      {{"bad \xC3\x28 byte", "ok@x"}, {"Ann", "ann@x"}},
      {{"cut \xE2\x82", "\xFF@x"}},
      {{"surrogate \xED\xA0\x80", "ok@x"}},
  };
  for (const auto& list : lists) {
    // ordered_json keeps insertion order, so `name` stays before `email` as in the column text;
    // plain json would sort them. Each braced pair starts with a string, which makes the element
    // an object instead of an array.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& a : list) array.push_back({{"name", a.name}, {"email", a.email}});
    EXPECT_EQ(address_list_to_json(list), dump_compact(array)) << dump_compact(array);
  }
}

// Builds an attachment that holds `depth` messages inside one another. The subject counts down, so
// depth 3 gives "level 3" outermost and "level 1" innermost, and depth 0 is an attachment without
// a message. `cc` stays empty on purpose of the text check that expects it to be written.
AttachmentInfo nested_attachment(int depth) {
  AttachmentInfo a;
  a.id = "2";
  a.filename = "fwd.eml";
  a.content_type = "message/rfc822";
  a.size = 1234;
  if (depth > 0) {
    InnerEmail inner;
    inner.subject = "level " + std::to_string(depth);
    inner.from = "A <a@x>";
    inner.to = "B <b@x>";
    inner.date = "Mon, 1 Jan 2024 10:00:00 +0000";
    inner.html_body = "<p>x</p>";
    inner.text_body = "x";
    inner.attachments.push_back(nested_attachment(depth - 1));
    a.inner_email = std::move(inner);
  }
  return a;
}

// An unset content id, a false inline flag and an absent inner message produce no key at all, so
// the reader has to supply those defaults when the text is read back.
TEST(AttachmentInfo, KeysAreLeftOutWhenNoneOrFalse) {
  AttachmentInfo plain{"1", "a.txt", "text/plain", 12, std::nullopt, false, std::nullopt};
  EXPECT_EQ(attachment_infos_to_json({plain}),
            R"([{"id":"1","filename":"a.txt","content_type":"text/plain","size":12}])");
  auto read = attachment_infos_from_json(attachment_infos_to_json({plain}));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, std::vector<AttachmentInfo>{plain});

  AttachmentInfo shown = plain;
  shown.content_id = "<img1>";
  shown.is_inline = true;
  EXPECT_EQ(attachment_infos_to_json({shown}),
            R"([{"id":"1","filename":"a.txt","content_type":"text/plain","size":12,)"
            R"("content_id":"<img1>","inline":true}])");
  // The member `is_inline` is stored under the key `inline`, and this form sorts the keys where
  // the text form keeps field order.
  EXPECT_EQ(dump_compact(attachment_infos_to_value({shown})),
            R"([{"content_id":"<img1>","content_type":"text/plain","filename":"a.txt","id":"1",)"
            R"("inline":true,"size":12}])");
  EXPECT_EQ(attachment_infos_to_json({}), "[]");
}

TEST(AttachmentInfo, InnerEmailsNestedThreeDeepRoundTrip) {
  const std::vector<AttachmentInfo> list = {nested_attachment(3)};
  const std::string text = attachment_infos_to_json(list);
  // Only the start of the outermost message is matched, since the rest repeats the same shape. It
  // shows that an empty `cc` is written as a string and not left out.
  EXPECT_NE(text.find(R"("inner_email":{"subject":"level 3","from":"A <a@x>","to":"B <b@x>",)"
                      R"("cc":"","date":"Mon, 1 Jan 2024 10:00:00 +0000","html_body":"<p>x</p>",)"
                      R"("text_body":"x","attachments":[)"),
            std::string::npos)
      << text;
  auto read = attachment_infos_from_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, list);
  // Walks down one attachment per step: level 3, then level 2, then level 1.
  EXPECT_EQ(
      read->at(0).inner_email->attachments[0].inner_email->attachments[0].inner_email->subject,
      "level 1");
}

TEST(AttachmentInfo, ColumnReaderErrors) {
  struct Case {
    std::string text, error;
  };
  // An incomplete inner message is reported at its own closing brace, column 83, and not at that
  // of the attachment around it. `inline` may be absent but not null, as it is a plain boolean.
  const Case cases[] = {
      {R"([{"id":"1","filename":"a.txt","content_type":"text/plain"}])",
       "missing field `size` at line 1 column 58"},
      {R"([{"id":"1","filename":"a","content_type":"t","size":1,"inline":null}])",
       "invalid type: null, expected a boolean at line 1 column 67"},
      {R"([{"id":"1","filename":"a","content_type":"t","size":1,"inner_email":{"subject":"s"}}])",
       "missing field `from` at line 1 column 83"},
  };
  for (const auto& c : cases) {
    auto read = attachment_infos_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
  // For the optional fields null is accepted and reads as unset, although the writer never
  // produces it.
  auto nulls = attachment_infos_from_json(
      R"([{"id":"1","filename":"a","content_type":"t","size":1,"content_id":null,"inner_email":null}])");
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_EQ(nulls->at(0).content_id, std::nullopt);
  EXPECT_EQ(nulls->at(0).inner_email, std::nullopt);
}

// The size 5000000000 does not fit 32 bits, so it must stay 64-bit from the record to the text.
// Lists that were not set are written as `[]`.
TEST(MessageSummary, WrittenWithEveryKeyInSortedOrder) {
  MessageSummary s;
  s.uid = "42";
  s.mailbox = "INBOX";
  s.subject = "Hi";
  s.from = {{"Ann", "ann@x"}};
  s.date = "2024-01-01T10:00:00+00:00";
  s.flags = {"Seen", "Flagged"};
  s.size = 5000000000;
  s.has_attachments = true;
  s.preview = "first line";
  EXPECT_EQ(dump_compact(message_summaries_to_value({s})),
            R"([{"cc":[],"date":"2024-01-01T10:00:00+00:00","flags":["Seen","Flagged"],)"
            R"("from":[{"email":"ann@x","name":"Ann"}],"has_attachments":true,"mailbox":"INBOX",)"
            R"("preview":"first line","size":5000000000,"subject":"Hi","to":[],"uid":"42"}])");
  EXPECT_EQ(dump_compact(message_summaries_to_value({})), "[]");
}

// The tree is built from the leaf up because a folder takes its children by value. Folders without
// children or attributes still write both keys as empty arrays.
TEST(MailboxInfo, ChildrenNestAtAnyDepth) {
  MailboxInfo leaf{"A/B/C", "C", "folder", 0, 0, {}, {}};
  MailboxInfo middle{"A/B", "B", "folder", 1, 0, {leaf}, {"haschildren"}};
  MailboxInfo top{"A", "A", "archive", 7, 3, {middle}, {"archive", "haschildren"}};
  EXPECT_EQ(
      dump_compact(mailbox_info_to_value({top})),
      R"([{"attributes":["archive","haschildren"],"children":[{"attributes":["haschildren"],)"
      R"("children":[{"attributes":[],"children":[],"mailbox_type":"folder","name":"C",)"
      R"("path":"A/B/C","total":0,"unseen":0}],"mailbox_type":"folder","name":"B","path":"A/B",)"
      R"("total":1,"unseen":0}],"mailbox_type":"archive","name":"A","path":"A","total":7,)"
      R"("unseen":3}])");
}

// Headers become two-element arrays in their given order, since an object would sort the names and
// could not hold one twice. The attachment still leaves out its unset keys inside the larger
// record.
TEST(MessageDetail, HeadersArePairsAndAttachmentsFollowTheirRule) {
  MessageDetail d;
  d.uid = "7";
  d.mailbox = "INBOX";
  d.subject = "S";
  d.bcc = {{"", "hidden@x"}};
  d.text_body = "t";
  d.html_body = "h";
  d.attachments = {
      AttachmentInfo{"1.2", "a.pdf", "application/pdf", 3, std::nullopt, false, std::nullopt}};
  d.headers = {{"From", "Ann <ann@x>"}, {"X-Empty", ""}};
  EXPECT_EQ(dump_compact(message_detail_to_value(d)),
            R"({"attachments":[{"content_type":"application/pdf","filename":"a.pdf","id":"1.2",)"
            R"("size":3}],"bcc":[{"email":"hidden@x","name":""}],"cc":[],"date":"","flags":[],)"
            R"("from":[],"headers":[["From","Ann <ann@x>"],["X-Empty",""]],"html_body":"h",)"
            R"("mailbox":"INBOX","subject":"S","text_body":"t","to":[],"uid":"7"})");
  d.headers.clear();
  // An empty header list must be an array; a default json value would be null.
  EXPECT_EQ(message_detail_to_value(d)["headers"], json::array());
}

// The JSON library's dump throws on invalid UTF-8 by default. The lone byte E9 must instead come
// out as U+FFFD, the bytes EF BF BD.
TEST(MessageDetail, ServerTextThatIsNotUtf8DumpsWithoutThrowing) {
  MessageDetail d;
  d.subject = "caf\xe9";
  d.headers = {{"Subject", "caf\xe9"}};
  std::string text;
  EXPECT_NO_THROW(text = dump_compact(message_detail_to_value(d)));
  EXPECT_NE(text.find("\"subject\":\"caf\xEF\xBF\xBD\""), std::string::npos) << text;
}

}  // namespace
}  // namespace zelvo::records
