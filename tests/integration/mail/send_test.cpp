// Sending against the real SMTP submission server and Dovecot: the envelope, the text the server
// received, the attachments byte for byte, the copy in the first Sent folder that takes it, the
// debug.log lines, and the failures that end a send.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "mail/imap/adapter_send.h"
#include "mail/imap/pool_registry.h"
#include "mail/message/mime_parts.h"
#include "mail/smtp/transport.h"
#include "platform/codec/base64.h"
#include "support/dovecot_env.h"
#include "support/mail_account.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;
namespace imap = platform::imap;

// Reads in binary mode so CRLF line ends and attachment bytes arrive unchanged. A file that can't
// be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Deleter for GMime objects, which are GObjects and are released by dropping a reference.
// unique_ptr doesn't call it for a null pointer, so a failed parse needs no extra care.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// The decoded attachments of a received message, by file name.
std::map<std::string, std::string> attachments_of(const std::string& text) {
  // GMime has to be set up before the first stream or parser is made.
  mail::ensure_gmime_ready();
  std::unique_ptr<GMimeStream, Unref> stream(
      g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
  std::unique_ptr<GMimeParser, Unref> parser(g_mime_parser_new_with_stream(stream.get()));
  std::unique_ptr<GMimeMessage, Unref> message(
      g_mime_parser_construct_message(parser.get(), nullptr));
  std::map<std::string, std::string> out;
  // Text that doesn't parse gives an empty map. A caller's files["name"] then yields an empty
  // string and its comparison fails, without a crash here.
  if (!message) return out;
  // Borrowed from the message, as the parts in the loop are from the multipart, so neither is
  // wrapped in Unref.
  GMimeObject* top = g_mime_message_get_mime_part(message.get());
  if (!GMIME_IS_MULTIPART(top)) return out;
  for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(top)); ++i) {
    GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(top), i);
    // Looks at the direct children of the top multipart. A nested multipart holding the text and
    // HTML bodies is not a GMimePart and is skipped, as is a part without a file name.
    if (!GMIME_IS_PART(part) || !g_mime_part_get_filename(GMIME_PART(part))) continue;
    std::unique_ptr<GMimeStream, Unref> bytes(g_mime_stream_mem_new());
    // Writing the content through its data wrapper undoes the transfer encoding, so the map holds
    // the decoded bytes.
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), bytes.get());
    // The array belongs to the memory stream, so its bytes are copied into the map before the
    // stream is released. Of two parts with the same name the later one wins.
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(bytes.get()));
    out[g_mime_part_get_filename(GMIME_PART(part))] =
        std::string(reinterpret_cast<const char*>(array->data), array->len);
  }
  return out;
}

// Searches the header block, up to the first blank line, so body text can't match. The starts_with
// test covers the first header, which has no newline before it. The match is case-sensitive.
bool has_header_line(const std::string& text, const std::string& name) {
  std::string head = text.substr(0, text.find("\r\n\r\n"));
  return head.starts_with(name + ":") || head.find("\n" + name + ":") != std::string::npos;
}

class Send : public MailAccount {
 protected:
  void SetUp() override {
    MailAccount::SetUp();
    // The adapter logs in to SMTP and IMAP with one user name and password, while the SMTP
    // server knows its own user: the account's pool is made first with the Dovecot user's
    // credentials, and the adapter finds that pool by the account id.
    mail::pool_for_key(id, dovecot_params(user, dovecot_port()));
    std::filesystem::create_directories(data_dir + "/zelvo/imap-cache");
  }

  // Port 0 selects the peer's normal SMTP port and an empty password selects its real one, so a
  // failing case overrides just the setting it is about.
  mail::ImapAdapter sender(uint16_t smtp_port = 0, const std::string& password = "") const {
    records::AccountConfig account = dovecot_account(id, user, dovecot_port());
    account.username = peer_value("smtp", "USER");
    account.password = password.empty() ? peer_value("smtp", "PASS") : password;
    account.smtp_host = "127.0.0.1";
    account.smtp_port = smtp_port != 0
                            ? smtp_port
                            : static_cast<uint16_t>(std::stoi(peer_value("smtp", "SMTP_PORT")));
    return mail::ImapAdapter(account);
  }

  records::SendRequest message(const std::string& subject) const {
    records::SendRequest r;
    r.from = {"Anna Sender", "anna@example.com"};
    r.to = {{"To One", "one@example.org"}};
    // The id in the subject lets received() and search() pick out this test's message from
    // whatever else the spool and mailbox hold.
    r.subject = subject + " " + id;
    r.text_body = "plain text\r\n";
    r.html_body = "<p>html</p>";
    r.save_to_sent = true;
    return r;
  }

  // The received message whose text holds `needle`, and its envelope.
  std::pair<std::string, nlohmann::json> received(const std::string& needle) {
    fs::path spool = peer_value("smtp", "SPOOL");
    for (const auto& entry : fs::directory_iterator(spool)) {
      // Each .eml file has its envelope beside it under the same stem, so x.eml is described by
      // x.json.
      if (entry.path().extension() != ".eml") continue;
      std::string text = read_file(entry.path());
      if (text.find(needle) == std::string::npos) continue;
      fs::path meta = entry.path();
      meta.replace_extension(".json");
      return {text, nlohmann::json::parse(read_file(meta))};
    }
    // No match gives an empty text and a null envelope; callers test the text first.
    return {};
  }

  std::string log_text() { return read_file(mail::debug_log_path()); }

  // UID FETCH acts on the mailbox the session has selected; the mailbox argument appears just in
  // the failure text. BODY.PEEK[] leaves \Seen unset, so reading a copy doesn't disturb a later
  // check of its flags. The server names the item BODY[] in its answer.
  std::string sent_copy(const std::string& mailbox, uint32_t uid) {
    auto r = direct().run("UID FETCH " + text_of(uid) + " BODY.PEEK[]");
    EXPECT_TRUE(r.ok());
    for (const auto& response : r->untagged) {
      if (const imap::Value* v = imap::fetch_item(response, "BODY[]")) return v->text;
    }
    ADD_FAILURE() << "no copy in " << mailbox;
    return "";
  }
};

TEST_F(Send, AReplyThreadsWithWhatItAnswersAndPageTextAddsNoHeader) {
  records::SendRequest r = message("threaded reply");
  r.in_reply_to = "<m2@example.org>";
  // The list mixes a well-formed id, one without angle brackets, a broken token that carries a
  // line break and a Bcc header, and the id that is also in in_reply_to. The result should keep
  // m0, bracket m1, drop the junk and name m2 once.
  r.references = "<m0@example.org> m1@example.org <junk\r\nBcc: x@y.org> <m2@example.org>";
  auto a = sender();
  Status sent = mail::send_message(a, r);
  ASSERT_TRUE(sent.ok()) << sent.error();
  auto [text, envelope] = received(r.subject);
  ASSERT_FALSE(text.empty()) << "the SMTP server received nothing";
  EXPECT_NE(text.find("In-Reply-To: <m2@example.org>\r\n"), std::string::npos) << text;
  const std::string head = text.substr(0, text.find("\r\n\r\n"));
  const size_t refs = head.find("References: ");
  ASSERT_NE(refs, std::string::npos) << head;
  // Cuts at the first CRLF, so the comparison also requires the header to be on one unfolded line.
  std::string references = head.substr(refs, head.find("\r\n", refs) - refs);
  EXPECT_EQ(references, "References: <m0@example.org> <m1@example.org> <m2@example.org>");
  EXPECT_FALSE(has_header_line(text, "Bcc"));
  EXPECT_EQ(envelope["rcpt_tos"], nlohmann::json({"one@example.org"}));
  auto copies = search("Sent", "HEADER In-Reply-To <m2@example.org>");
  EXPECT_EQ(copies.size(), 1u) << "the copy in Sent threads too";
}

TEST_F(Send, EnvelopeBodiesAttachmentsAndTheCopyInSent) {
  std::string binary;
  // Since 7 and 256 share no factor, each run of 256 steps visits every byte value once (0, 7, 14
  // and so on). The 3000 bytes therefore include NUL, CR, LF and values above 127.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7) % 256);
  records::SendRequest r = message("full send");
  r.cc = {{"", "two@example.org"}};
  r.bcc = {{"Blind", "three@example.org"}};
  // The two attachments use different base64 forms: the standard alphabet with padding, and the
  // URL-safe one. As 3000 is a multiple of three, the blob needs no padding in either form, so its
  // difference lies in the alphabet.
  r.attachments = {
      {"table.csv", "text/csv", "YSxiDQoxLDINCg=="},
      {"blob.bin", "application/octet-stream",
       platform::codec::base64_encode(binary, platform::codec::Base64Form::url_safe_no_pad)},
  };
  auto a = sender();
  Status sent = mail::send_message(a, r);
  ASSERT_TRUE(sent.ok()) << sent.error();

  auto [text, envelope] = received(r.subject);
  ASSERT_FALSE(text.empty()) << "the SMTP server received nothing";
  EXPECT_EQ(envelope["mail_from"], "anna@example.com");
  // The blind recipient belongs in the envelope, after To and Cc, while the checks below require
  // that the address is nowhere in the transmitted text.
  EXPECT_EQ(envelope["rcpt_tos"],
            nlohmann::json({"one@example.org", "two@example.org", "three@example.org"}));
  EXPECT_EQ(envelope["tls"], true);
  EXPECT_FALSE(has_header_line(text, "Bcc"));
  EXPECT_EQ(text.find("three@example.org"), std::string::npos);
  EXPECT_TRUE(has_header_line(text, "Cc"));
  auto files = attachments_of(text);
  EXPECT_EQ(files["table.csv"], "a,b\r\n1,2\r\n");
  EXPECT_EQ(files["blob.bin"], binary);

  auto copies = search("Sent", "HEADER SUBJECT \"" + r.subject + "\"");
  ASSERT_EQ(copies.size(), 1u);
  std::string copy = sent_copy("Sent", copies[0]);
  EXPECT_FALSE(has_header_line(copy, "Bcc"));
  EXPECT_EQ(attachments_of(copy)["blob.bin"], binary);
  // The copy carries no flags, not even \Seen; this holds after the fetch above because that fetch
  // peeks.
  EXPECT_EQ(flags_of("Sent", copies[0]), std::vector<std::string>{});
  // The exact text fixes the order of the attempts: Gesendet is tried first and fails, Sent takes
  // the copy, and nothing is tried after that.
  EXPECT_EQ(log_text(),
            "[save-to-sent] FAIL Gesendet: could not append mail to mailbox\n"
            "[save-to-sent] OK: Sent\n");
}

TEST_F(Send, WithoutSaveToSentNoSessionAndNoLog) {
  records::SendRequest r = message("no copy");
  r.save_to_sent = false;
  auto a = sender();
  ASSERT_TRUE(mail::send_message(a, r).ok());
  // The address is kept to compare after the second send; an adapter that built a new transport
  // would show a different one.
  auto transport = a.smtp_transport().get();
  ASSERT_NE(transport, nullptr);
  records::SendRequest again = message("no copy, again");
  again.save_to_sent = false;
  ASSERT_TRUE(mail::send_message(a, again).ok());
  EXPECT_EQ(a.smtp_transport().get(), transport) << "the second send reuses the transport";
  EXPECT_FALSE(received(r.subject).first.empty());
  EXPECT_TRUE(search("Sent", "HEADER SUBJECT \"" + r.subject + "\"").empty());
  // The id finds the pool made in SetUp. A count of 0 shows that neither send opened an IMAP
  // session through it.
  EXPECT_EQ(mail::pool_for_key(id, {})->sessions_opened(), 0u);
  EXPECT_FALSE(fs::exists(mail::debug_log_path()));
}

TEST_F(Send, FailuresEndTheSendWithoutACopy) {
  struct Row {
    const char* what;
    uint16_t port;
    std::string password;
    std::string recipient;
  };
  const Row rows[] = {
      {"a refused recipient", 0, "", "nobody@" + peer_value("smtp", "REJECT_DOMAIN")},
      {"a server without STARTTLS",
       static_cast<uint16_t>(std::stoi(peer_value("smtp", "NOTLS_PORT"))), "", "one@example.org"},
      {"a wrong password", 0, "wrong", "one@example.org"},
  };
  // Each row gets a new adapter, so no transport from an earlier row can hide a failure.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    records::SendRequest r = message(std::string("failing ") + row.what);
    r.to = {{"", row.recipient}};
    auto a = sender(row.port, row.password);
    Status sent = mail::send_message(a, r);
    ASSERT_FALSE(sent.ok());
    EXPECT_TRUE(sent.error().starts_with("SMTP send: ")) << sent.error();
    // An error text must not reveal the SMTP password.
    EXPECT_EQ(sent.error().find(peer_value("smtp", "PASS")), std::string::npos);
    EXPECT_TRUE(search("Sent", "HEADER SUBJECT \"" + r.subject + "\"").empty());
    // The message must be missing from the spool too, so each failure comes before the server has
    // accepted any content.
    EXPECT_TRUE(received(r.subject).first.empty());
  }
}

}  // namespace
}  // namespace zelvo::test
