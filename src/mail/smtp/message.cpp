/*
 * Turns a SendRequest into an SMTP envelope and the MIME text that goes with it.
 * build_smtp_message reads the addresses through read_mailbox and fills headers and envelope from
 * the same parsed mailbox, then nests the bodies and attachments, adds date, id and thread
 * headers, and writes the whole with GMime. check_addresses runs the same address parsing and
 * keeps nothing. Both call ensure_gmime_ready before they touch GMime. GMime objects are held in
 * GPtr, and a container they are added to takes a reference of its own.
 */
#include "mail/smtp/message.h"

#include <glib.h>
#include <gmime/gmime.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mail/message/message_ids.h"
#include "mail/message/mime_parts.h"
#include "platform/codec/base64.h"

namespace zelvo::mail {

namespace codec = platform::codec;

namespace {

// Stands in for the type of an attachment when readable_content_type turns down the declared one.
constexpr const char* kFallbackContentType = "text/plain; charset=utf-8";

// Gives back one reference. A GPtr therefore must be handed a reference it owns, never a borrowed
// pointer.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct FormatOptionsFree {
  void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

struct GFree {
  void operator()(char* text) const { g_free(text); }
};

// A character allowed in a MIME token: visible ASCII other than the listed separators. The cast to
// unsigned keeps bytes from 0x80 up out of the control range and lets the upper bound refuse them.
bool is_token_char(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  if (byte <= 0x20 || byte >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(ch) == std::string_view::npos;
}

// Replaces CR, LF and NUL by a blank each, so a file name or a quoted mailbox stays on one line
// and c_str() does not cut it short.
std::string without_line_breaks(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
  }
  return out;
}

// One mailbox read from its text form: the display name and the address.
Result<GPtr<InternetAddress>> read_mailbox(const std::string& text) {
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  auto refuse = [&] { return err("invalid mailbox `" + without_line_breaks(text) + "`"); };
  if (!list || internet_address_list_length(list.get()) != 1) {
    return refuse();
  }
  // This pointer is borrowed from the list, which dies when the function returns.
  InternetAddress* address = internet_address_list_get_address(list.get(), 0);
  if (!INTERNET_ADDRESS_IS_MAILBOX(address)) {
    return refuse();
  }
  const char* parsed = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
  std::string_view addr = parsed != nullptr ? parsed : "";
  size_t at = addr.find('@');
  // Something must stand on both sides of the first at sign: "@x.org" fails with at == 0, and "a@"
  // fails with at + 1 == 2, its size.
  if (at == 0 || at == std::string_view::npos || at + 1 == addr.size()) {
    return refuse();
  }
  // The address is later put between angle brackets for the SMTP commands, where a blank, a
  // control character or another bracket would end it early. Bytes from 0x80 up pass.
  for (char ch : addr) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte == 0x7f || ch == '<' || ch == '>') {
      return refuse();
    }
  }
  // The extra reference lets the mailbox outlive the list; the returned GPtr owns it.
  g_object_ref(address);
  return GPtr<InternetAddress>(address);
}

std::string mailbox_text(const records::Address& address) {
  return address.name.empty() ? address.email : address.name + " <" + address.email + ">";
}

// Takes a mailbox that came from read_mailbox, which has ruled out groups and a missing address; a
// std::string cannot be made from a null pointer.
std::string address_of(InternetAddress* mailbox) {
  return internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(mailbox));
}

// Parses each entry once and uses the result for both envelope and header, so the two cannot
// differ. It stops at the first bad entry, with earlier ones already in the envelope, so the
// caller must drop the message on an error. An address listed twice is also sent to twice.
Status add_recipients(GMimeMessage* message, GMimeAddressType type,
                      const std::vector<records::Address>& list, std::string_view what,
                      std::vector<std::string>& envelope) {
  for (const auto& entry : list) {
    auto mailbox = read_mailbox(mailbox_text(entry));
    if (!mailbox.ok()) {
      return err("Invalid " + std::string(what) + ": " + mailbox.error());
    }
    envelope.push_back(address_of(mailbox->get()));
    // A Bcc recipient gets no header, or the other recipients could read it.
    if (type != GMIME_ADDRESS_TYPE_BCC) {
      internet_address_list_add(g_mime_message_get_addresses(message, type), mailbox->get());
    }
  }
  return {};
}

GPtr<GMimePart> part_with_content(const char* content_type, std::string_view bytes) {
  GPtr<GMimePart> part(g_mime_part_new());
  GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, content_type));
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
  // The memory stream copies the bytes, so the caller's buffer may go as soon as the part is made.
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), content.get());
  return part;
}

GPtr<GMimePart> body_part(const char* content_type, const std::string& body) {
  auto part = part_with_content(content_type, body);
  // The best encoding is found by scanning the content, so the part must have its content by now.
  // The 7-bit limit makes GMime encode text outside ASCII instead of sending it raw.
  g_mime_part_set_content_encoding(part.get(), g_mime_part_get_best_content_encoding(
                                                   part.get(), GMIME_ENCODING_CONSTRAINT_7BIT));
  return part;
}

Result<GPtr<GMimePart>> attachment_part(const records::AttachmentData& attachment) {
  auto bytes = codec::base64_decode_any_text(attachment.data_base64);
  if (!bytes.ok()) {
    return err("Attachment decode: " + bytes.error());
  }
  // The type is checked before GMime parses it, so an empty or malformed one becomes the fallback
  // and does not fail the whole message.
  const char* type = readable_content_type(attachment.content_type)
                         ? attachment.content_type.c_str()
                         : kFallbackContentType;
  auto part = part_with_content(type, *bytes);
  // An attached message travels byte for byte; everything else as base64, which keeps any
  // content exact whatever its line ends.
  g_mime_part_set_content_encoding(part.get(), attachment.content_type == "message/rfc822"
                                                   ? GMIME_CONTENT_ENCODING_8BIT
                                                   : GMIME_CONTENT_ENCODING_BASE64);
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "attachment");
  g_mime_part_set_filename(part.get(), without_line_breaks(attachment.filename).c_str());
  return part;
}

// In-Reply-To and References of a reply, so that it threads with what it answers.
void add_thread_headers(GMimeObject* message, const records::SendRequest& request) {
  const std::pair<const char*, const std::optional<std::string>*> headers[] = {
      {"In-Reply-To", &request.in_reply_to}, {"References", &request.references}};
  for (const auto& [name, value] : headers) {
    if (!*value) continue;
    const std::vector<std::string> ids = message_ids(**value);
    // A value without any message id writes no header, rather than an empty one.
    if (ids.empty()) continue;
    std::string joined;
    for (const auto& one : ids) {
      if (!joined.empty()) joined += ' ';
      joined += one;
    }
    g_mime_object_set_header(message, name, joined.c_str(), nullptr);
  }
}

std::string domain_of(std::string_view address) {
  return std::string(address.substr(address.find('@') + 1));
}

}  // namespace

// In "text/plain; charset=utf-8" the slash is at 4 and the subtype ends at 10, and the semicolon
// that follows is accepted. "text/plain charset" is refused, because after the blanks only a
// semicolon or the end may come. The parameters themselves are checked for control characters
// only, with tab allowed.
bool readable_content_type(std::string_view text) {
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if ((byte < 0x20 && ch != '\t') || byte == 0x7f) return false;
  }
  size_t slash = text.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  size_t end = slash + 1;
  while (end < text.size() && is_token_char(text[end])) ++end;
  if (end == slash + 1) return false;
  for (size_t i = 0; i < slash; ++i) {
    if (!is_token_char(text[i])) return false;
  }
  std::string_view rest = text.substr(end);
  size_t first = rest.find_first_not_of(" \t");
  return first == std::string_view::npos || rest[first] == ';';
}

// Goes through From, To, Cc and Bcc in the same order as build_smtp_message, so both name the same
// entry when several are bad.
Status check_addresses(const records::SendRequest& request) {
  ensure_gmime_ready();
  auto from = read_mailbox(request.from.name + " <" + request.from.email + ">");
  if (!from.ok()) {
    return err("Invalid from: " + from.error());
  }
  const std::pair<const std::vector<records::Address>*, const char*> lists[] = {
      {&request.to, "to"}, {&request.cc, "cc"}, {&request.bcc, "bcc"}};
  for (const auto& [list, what] : lists) {
    for (const auto& entry : *list) {
      auto mailbox = read_mailbox(mailbox_text(entry));
      if (!mailbox.ok()) {
        return err("Invalid " + std::string(what) + ": " + mailbox.error());
      }
    }
  }
  return {};
}

Result<SmtpMessage> build_smtp_message(const records::SendRequest& request) {
  ensure_gmime_ready();
  SmtpMessage out;
  GPtr<GMimeMessage> message(g_mime_message_new(TRUE));

  auto from = read_mailbox(request.from.name + " <" + request.from.email + ">");
  if (!from.ok()) {
    return err("Invalid from: " + from.error());
  }
  out.envelope.sender = address_of(from->get());
  internet_address_list_add(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_FROM),
                            from->get());
  g_mime_message_set_subject(message.get(), request.subject.c_str(), "utf-8");
  ZELVO_RETURN_IF_ERROR(add_recipients(message.get(), GMIME_ADDRESS_TYPE_TO, request.to, "to",
                                       out.envelope.recipients));
  ZELVO_RETURN_IF_ERROR(add_recipients(message.get(), GMIME_ADDRESS_TYPE_CC, request.cc, "cc",
                                       out.envelope.recipients));
  ZELVO_RETURN_IF_ERROR(add_recipients(message.get(), GMIME_ADDRESS_TYPE_BCC, request.bcc, "bcc",
                                       out.envelope.recipients));

  // Readers show the last alternative they can handle, so the plain text goes in first and the
  // HTML after it. The text part is there even when its body is empty.
  GPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
  g_mime_multipart_add(
      alternative.get(),
      GMIME_OBJECT(body_part("text/plain; charset=utf-8", request.text_body).get()));
  if (!request.html_body.empty()) {
    g_mime_multipart_add(
        alternative.get(),
        GMIME_OBJECT(body_part("text/html; charset=utf-8", request.html_body).get()));
  }
  if (request.attachments.empty()) {
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(alternative.get()));
  } else {
    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(alternative.get()));
    for (const auto& attachment : request.attachments) {
      auto part = attachment_part(attachment);
      if (!part.ok()) {
        // One attachment that cannot be decoded fails the whole message, so nothing goes out with
        // a part left out.
        return std::move(part).take_error();
      }
      g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part->get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
  }

  // Checked only now, so a bad address or attachment is reported ahead of a missing recipient.
  if (out.envelope.recipients.empty()) {
    return err("Build: no recipient: To, Cc and Bcc are all empty");
  }
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);
  // The id takes the sender's domain as its right-hand side. GMime allocates the string and the
  // message keeps a copy, so the local one is freed on return.
  std::unique_ptr<char, GFree> id(
      g_mime_utils_generate_message_id(domain_of(out.envelope.sender).c_str()));
  g_mime_message_set_message_id(message.get(), id.get());
  add_thread_headers(GMIME_OBJECT(message.get()), request);

  std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> format(g_mime_format_options_new());
  // SMTP wants CRLF line ends, and GMime would otherwise write bare LF.
  g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
  GPtr<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format.get(), stream.get()) < 0) {
    return err("Build: the message could not be written");
  }
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  // The byte array belongs to the stream, so its content is copied out before the stream is
  // released.
  out.text.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
  return out;
}

}  // namespace zelvo::mail
