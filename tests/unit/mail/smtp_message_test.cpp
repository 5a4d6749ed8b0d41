// The message that sending submits, read back with a MIME parser; and the S/MIME refusal of send
// and draft, which comes before any connection.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/imap/adapter.h"
#include "mail/imap/adapter_drafts.h"
#include "mail/imap/adapter_send.h"
#include "mail/message/mime_parts.h"
#include "mail/smtp/message.h"

namespace zelvo::mail {
namespace {

using records::Address;
using records::AttachmentData;
using records::SendRequest;

// A request that builds as it stands, with one recipient, both bodies and no cc, bcc or
// attachments. Tests change single fields of it, so a refusal or a difference in the result can be
// traced to that change.
SendRequest request() {
  SendRequest r;
  r.from = Address{"Anna Sender", "anna@example.com"};
  r.to = {{"", "to@example.org"}};
  r.subject = "Hello";
  r.text_body = "text body\n";
  r.html_body = "<p>html body</p>";
  r.save_to_sent = false;
  return r;
}

// Gives back one reference when a unique_ptr ends. It fits only pointers whose reference the
// holder owns. Pointers from GMime getters, such as a message's top part, are borrowed and must
// not be wrapped in it.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// The submitted text parsed again.
class Parsed {
 public:
  // GMime must be initialised before its first call. The parser and the stream are released when
  // the constructor ends, and only the message is kept.
  explicit Parsed(const std::string& text) {
    ensure_gmime_ready();
    std::unique_ptr<GMimeStream, Unref> stream(
        g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    std::unique_ptr<GMimeParser, Unref> parser(g_mime_parser_new_with_stream(stream.get()));
    // The parser returns null when it can make no message from the text, and get() then returns
    // null as well.
    message_.reset(g_mime_parser_construct_message(parser.get(), nullptr));
  }
  GMimeMessage* get() const { return message_.get(); }
  // GMime answers null for a header that is not there, and a std::string must not be built from
  // null. A missing header and an empty one therefore look the same to the caller.
  std::string header(const char* name) const {
    const char* v = g_mime_object_get_header(GMIME_OBJECT(get()), name);
    return v ? v : "";
  }
  // The pointer is borrowed from the message and is valid only while this Parsed lives. The same
  // holds for what part() returns.
  GMimeObject* top() const { return g_mime_message_get_mime_part(get()); }
  GMimeObject* part(GMimeObject* multipart, int i) const {
    return g_mime_multipart_get_part(GMIME_MULTIPART(multipart), i);
  }

 private:
  std::unique_ptr<GMimeMessage, Unref> message_;
};

// GMime allocates this string for the caller, so it is copied and then freed. It holds type and
// subtype without parameters, in the letter case of the message.
std::string mime_type(GMimeObject* object) {
  char* t = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
  std::string out = t;
  g_free(t);
  return out;
}

// The decoded content of a leaf part.
std::string content_of(GMimeObject* object) {
  // Writing the wrapper to a stream undoes the part's transfer encoding, so the result is the
  // content as the recipient would have it. The byte array belongs to the stream, so it is copied
  // before the stream is released.
  GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
  std::unique_ptr<GMimeStream, Unref> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(wrapper, out.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

TEST(SmtpMessage, HeadersEnvelopeAndNoBcc) {
  SendRequest r = request();
  // The comma in "Doe, John" would split the name into two entries if it were written unquoted.
  // The list length of 2 checked below rules that out.
  r.to = {{"", "to@example.org"}, {"Doe, John", "john@example.org"}};
  r.cc = {{"Cécile", "cc@example.org"}};
  r.bcc = {{"Hidden", "bcc@example.org"}};
  r.subject = "x\r\nBcc: injected@example.org";
  auto m = build_smtp_message(r);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->envelope.sender, "anna@example.com");
  // The order is to, cc, bcc. The blind recipient must be in the envelope to get the message,
  // while the text must not show the address anywhere.
  EXPECT_EQ(m->envelope.recipients,
            (std::vector<std::string>{"to@example.org", "john@example.org", "cc@example.org",
                                      "bcc@example.org"}));
  EXPECT_EQ(m->text.find("bcc@example.org"), std::string::npos);
  EXPECT_EQ(m->text.find("\nBcc:"), std::string::npos) << "the subject's line break is encoded";
  // Visits each line feed and requires a carriage return just before it. The check that i is above
  // 0 keeps the index i - 1 inside the text.
  for (size_t i = m->text.find('\n'); i != std::string::npos; i = m->text.find('\n', i + 1)) {
    ASSERT_GT(i, 0u);
    ASSERT_EQ(m->text[i - 1], '\r') << "every line ends with CRLF";
  }

  Parsed p(m->text);
  ASSERT_NE(p.get(), nullptr);
  EXPECT_EQ(p.header("Bcc"), "");
  // The decoded subject still has its line break, so the break was encoded and not removed.
  EXPECT_EQ(std::string(g_mime_message_get_subject(p.get())), r.subject);
  InternetAddressList* to = g_mime_message_get_to(p.get());
  ASSERT_EQ(internet_address_list_length(to), 2);
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(to, 1)), "Doe, John");
  InternetAddressList* cc = g_mime_message_get_cc(p.get());
  ASSERT_EQ(internet_address_list_length(cc), 1);
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(cc, 0)), "Cécile");
  InternetAddressList* from = g_mime_message_get_from(p.get());
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(from, 0)),
               "Anna Sender");
  EXPECT_FALSE(p.header("Date").empty());
  EXPECT_FALSE(p.header("Message-Id").empty());
  EXPECT_EQ(p.header("MIME-Version"), "1.0");
}

// With no display name the address stands alone, without angle brackets.
TEST(SmtpMessage, AFromWithoutNameIsTheBareAddress) {
  SendRequest r = request();
  r.from.name = "";
  auto m = build_smtp_message(r);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(Parsed(m->text).header("From"), "anna@example.com");
}

TEST(SmtpMessage, BodiesFormAnAlternative) {
  struct Row {
    std::string text, html;
    std::vector<std::string> types;
  };
  // Any HTML that is not empty, even a single space, gives two parts, and the plain part is then
  // present even with no text. Without HTML there is one part, still wrapped in
  // multipart/alternative.
  const Row rows[] = {
      {"text", "<p>h</p>", {"text/plain", "text/html"}},
      {"text", "", {"text/plain"}},
      {"", "<p>h</p>", {"text/plain", "text/html"}},
      {"", " ", {"text/plain", "text/html"}},
  };
  for (const auto& row : rows) {
    SendRequest r = request();
    r.text_body = row.text;
    r.html_body = row.html;
    auto m = build_smtp_message(r);
    ASSERT_TRUE(m.ok()) << m.error();
    Parsed p(m->text);
    ASSERT_EQ(mime_type(p.top()), "multipart/alternative");
    ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(p.top())),
              static_cast<int>(row.types.size()));
    // The plain text must come first, because the parts of a multipart/alternative go from the
    // simplest to the preferred form.
    for (size_t i = 0; i < row.types.size(); ++i) {
      GMimeObject* part = p.part(p.top(), static_cast<int>(i));
      EXPECT_EQ(mime_type(part), row.types[i]);
      EXPECT_STREQ(g_mime_object_get_content_type_parameter(part, "charset"), "utf-8");
    }
    EXPECT_EQ(content_of(p.part(p.top(), 0)), row.text);
  }
}

TEST(SmtpMessage, AttachmentsArriveByteForByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // These line ends include a bare LF, a bare CR and a dot, which any line-end conversion on the
  // way would alter. The total is 263 bytes, so the base64 ends in a group of three characters
  // where padding would normally follow.
  binary += "\r\n\n\r.\r\n";
  SendRequest r = request();
  r.attachments = {
      // The bytes 0..255 and some line ends: URL-safe base64 without padding.
      AttachmentData{
          "bin.dat", "application/octet-stream",
          "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7"
          "PD0-P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3"
          "eHl6e3x9fn-AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq-wsbKz"
          "tLW2t7i5uru8vb6_wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t_g4eLj5OXm5-jp6uvs7e7v"
          "8PHy8_T19vf4-fr7_P3-_w0KCg0uDQo"},
      AttachmentData{"notes.txt", "text/plain; charset=utf-8", "bGluZSAxCmxpbmUgMgo="},
      AttachmentData{"fwd.eml", "message/rfc822", "U3ViamVjdDogaW5uZXINCg0KYm9keQ0K"},
      AttachmentData{"odd.eml", "Message/RFC822", "aGk="},
      AttachmentData{"what", "not a type", "aGk="},
      AttachmentData{"x\r\nX-Evil: 1", "image/png\r\nX-Evil: 2", "aGk="},
  };
  auto m = build_smtp_message(r);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->text.find("\nX-Evil"), std::string::npos) << m->text;
  // An attached message/rfc822 is written as it is, under 8bit and not base64, so its own header
  // lines can be seen in the text.
  EXPECT_NE(m->text.find("Content-Transfer-Encoding: 8bit\r\nContent-Disposition: attachment; "
                         "filename=fwd.eml\r\n\r\nSubject: inner\r\n\r\nbody\r\n"),
            std::string::npos)
      << m->text;

  Parsed p(m->text);
  ASSERT_EQ(mime_type(p.top()), "multipart/mixed");
  // One part for the bodies and six for the attachments.
  ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(p.top())), 7);
  EXPECT_EQ(mime_type(p.part(p.top(), 0)), "multipart/alternative");
  struct Want {
    const char* type;
    const char* filename;
    std::string bytes;
  };
  // Content types that cannot be read, "not a type" and the one with a line break, become
  // text/plain. In the last filename the CR and the LF each turn into a space, hence the two
  // spaces after the x. The bytes of fwd.eml are left empty because its content was checked in the
  // raw text above.
  const Want want[] = {
      {"application/octet-stream", "bin.dat", binary},
      {"text/plain", "notes.txt", "line 1\nline 2\n"},
      {"message/rfc822", "fwd.eml", ""},
      {"Message/RFC822", "odd.eml", "hi"},
      {"text/plain", "what", "hi"},
      {"text/plain", "x  X-Evil: 1", "hi"},
  };
  for (int i = 0; i < 6; ++i) {
    GMimeObject* part = p.part(p.top(), i + 1);
    EXPECT_EQ(mime_type(part), want[i].type) << i;
    EXPECT_STREQ(g_mime_object_get_disposition(part), "attachment");
    // An attached message parses to a message part and not to a GMimePart, so the filename and
    // content calls do not apply to it.
    if (!GMIME_IS_PART(part)) continue;
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(part)), want[i].filename);
    if (!want[i].bytes.empty()) {
      EXPECT_EQ(content_of(part), want[i].bytes) << want[i].filename;
    }
  }
}

TEST(SmtpMessage, ErrorsNameTheFieldAndStopBeforeAnything) {
  struct Row {
    const char* what;
    // Applied to a fresh request() for each row, so one fault never hides another.
    std::function<void(SendRequest&)> change;
    const char* prefix;
  };
  const Row rows[] = {
      {"from", [](SendRequest& r) { r.from.email = "not an address"; }, "Invalid from: "},
      {"to",
       [](SendRequest& r) {
         r.to.push_back({"", "nobody"});
       },
       "Invalid to: "},
      {"to, two mailboxes",
       [](SendRequest& r) {
         // One entry must hold exactly one mailbox. A list inside it is refused and not spread
         // over two recipients.
         r.to.push_back({"", "a@x.org, b@y.org"});
       },
       "Invalid to: "},
      {"cc",
       [](SendRequest& r) {
         r.cc.push_back({"Jo", "<broken"});
       },
       "Invalid cc: "},
      {"bcc",
       [](SendRequest& r) {
         r.bcc.push_back({"", ""});
       },
       "Invalid bcc: "},
      {"attachment",
       [](SendRequest& r) {
         r.attachments.push_back({"a", "text/plain", "not base64!"});
       },
       "Attachment decode: "},
      {"no recipient", [](SendRequest& r) { r.to.clear(); }, "Build: "},
  };
  for (const auto& row : rows) {
    SendRequest r = request();
    row.change(r);
    auto m = build_smtp_message(r);
    ASSERT_FALSE(m.ok()) << row.what;
    EXPECT_TRUE(m.error().starts_with(row.prefix)) << row.what << ": " << m.error();
  }
}

TEST(SmtpMessage, ContentTypesThatRead) {
  for (const char* ok : {"text/plain", "application/pdf; name=x.pdf", "image/svg+xml",
                         "text/plain ; charset=utf-8", "message/rfc822"}) {
    EXPECT_TRUE(readable_content_type(ok)) << ok;
  }
  // The refused values lack a slash, a type or a subtype, or have something that cannot stand
  // there: a line break, a space inside the type, a word after the subtype with no semicolon, or a
  // parenthesis.
  for (const char* bad : {"", "text", "/plain", "text/", "text/plain\r\nX: y", "te xt/plain",
                          "text/plain extra", "text/pla(in"}) {
    EXPECT_FALSE(readable_content_type(bad)) << bad;
  }
}

TEST(Smime, SendAndDraftRefuseBeforeAnyConnection) {
  records::AccountConfig account;
  account.id = "smime-refusal";
  // Both hosts are loopback at port 1. The exact error texts below show that the refusal was
  // given, and not a connection error.
  account.imap_host = "127.0.0.1";
  account.imap_port = 1;
  account.smtp_host = "127.0.0.1";
  account.smtp_port = 1;
  ImapAdapter adapter(account);
  SendRequest signed_request = request();
  signed_request.sign_message = true;
  Status sent = send_message(adapter, signed_request);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(),
            "S/MIME signing is not supported by this account: the message was not sent");

  SendRequest sealed = request();
  sealed.encrypt_message = true;
  auto draft = save_draft(adapter, sealed, std::nullopt);
  ASSERT_FALSE(draft.ok());
  EXPECT_EQ(draft.error(),
            "S/MIME encryption is not supported by this account: the draft was not saved");
  // The encryption flag is still set from above, so both are now asked for and the text names
  // both.
  sealed.sign_message = true;
  EXPECT_EQ(send_message(adapter, sealed).error(),
            "S/MIME signing and encryption are not supported by this account: the message was "
            "not sent");
}

}  // namespace
}  // namespace zelvo::mail
