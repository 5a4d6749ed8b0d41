/*
 * Writes a draft as message text, appending header lines and MIME parts to one string in their
 * final order. Helpers for single values encode or clean the text, helpers for parts add boundary
 * lines around it, and build_draft_message puts both together. One timestamp feeds the boundaries
 * and the message id, so the same request, timestamp and date give the same text. Each part relies
 * on the previous one having ended its line, since a boundary counts only at the start of a line.
 */
#include "mail/message/draft_message.h"

#include <fmt/format.h>

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "mail/message/message_ids.h"
#include "platform/codec/base64.h"

namespace zelvo::mail {

namespace codec = platform::codec;

namespace {

// MIME allows at most 76 characters in a line of base64, not counting the CRLF.
constexpr size_t kLineLength = 76;
constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kFallbackContentType = "text/plain; charset=utf-8";
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_control(char ch) {
  // Without the cast, a signed char from 0x80 up would be negative and count as a control
  // character.
  auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7f;
}

bool has_control(std::string_view text) {
  for (char ch : text) {
    if (is_control(ch)) return true;
  }
  return false;
}

// An address as it goes into a header: CR, LF and NUL become blanks.
std::string header_safe(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
  }
  return out;
}

std::string encoded_word(std::string_view text) {
  return "=?UTF-8?B?" + codec::base64_encode(text) + "?=";
}

// A file name inside filename="...": also encoded when it holds a double quote or a backslash,
// which would end or escape the quoted value.
std::string filename_word(std::string_view name) {
  if (name.find_first_of("\"\\") != std::string_view::npos) {
    return encoded_word(name);
  }
  return encode_header_word(name);
}

// The type is replaced as a whole, not cleaned, because a CR or LF in it would start a new header
// line.
std::string_view safe_content_type(std::string_view type) {
  return has_control(type) ? kFallbackContentType : type;
}

void add_line(std::string& out, std::string_view line) {
  out += line;
  out += kCrlf;
}

// Base64 keeps the body's own text from being taken for a boundary: its alphabet has no "-", with
// which boundary lines begin. An empty body still gives a part, with an empty line as its content.
void add_body_part(std::string& out, std::string_view type, const std::string& body,
                   const std::string& boundary) {
  add_line(out, "--" + boundary);
  add_line(out, fmt::format("Content-Type: {}; charset=UTF-8", type));
  add_line(out, "Content-Transfer-Encoding: base64");
  add_line(out, "");
  add_line(out, base64_crlf_lines(codec::base64_encode(body)));
}

// Both bodies, also when empty, and the closing boundary line without its line end.
void add_alternative_block(std::string& out, const records::SendRequest& request,
                           const std::string& boundary) {
  // The plain text comes first because multipart/alternative lists its forms from the simplest to
  // the preferred one.
  add_body_part(out, "text/plain", request.text_body, boundary);
  add_body_part(out, "text/html", request.html_body, boundary);
  out += "--" + boundary + "--";
}

Status add_attachment(std::string& out, const records::AttachmentData& attachment,
                      const std::string& boundary) {
  // MIME does not allow base64 for message/rfc822, so such an attachment is decoded and written
  // out as it is. The comparison is exact: the type in other letter case or with parameters takes
  // the base64 path.
  const bool message = attachment.content_type == "message/rfc822";
  add_line(out, "--" + boundary);
  add_line(out, fmt::format("Content-Type: {}", safe_content_type(attachment.content_type)));
  add_line(out, message ? "Content-Transfer-Encoding: 8bit" : "Content-Transfer-Encoding: base64");
  add_line(out, fmt::format("Content-Disposition: attachment; filename=\"{}\"",
                            filename_word(attachment.filename)));
  add_line(out, "");
  if (message) {
    auto bytes = codec::base64_decode(attachment.data_base64, codec::Base64Form::standard);
    if (!bytes.ok()) {
      return err("attachment decode: " + bytes.error());
    }
    out.append(bytes->begin(), bytes->end());
  } else {
    // The data is already base64 and is only cut into lines; it is not decoded, so this path
    // reports no error.
    out += base64_crlf_lines(attachment.data_base64);
  }
  out += kCrlf;
  return {};
}

}  // namespace

uint64_t draft_timestamp(std::chrono::system_clock::time_point now) {
  auto since = now.time_since_epoch();
  // Tested before the cast, which would turn a negative count into a huge unsigned number.
  if (since.count() < 0) {
    return 0;
  }
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::string draft_date_text(std::chrono::system_clock::time_point now) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  // gmtime_r fills the local struct, so threads do not share a buffer as they would with gmtime.
  // The name tables keep the text English whatever the locale.
  gmtime_r(&seconds, &utc);
  return fmt::format("{}, {} {} {:04} {:02}:{:02}:{:02} +0000", kWeekdays[utc.tm_wday], utc.tm_mday,
                     kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string draft_message_id(uint64_t ts, std::string_view from_email) {
  std::string domain = "local";
  if (size_t at = from_email.find('@'); at != std::string_view::npos) {
    std::string_view rest = from_email.substr(at + 1);
    domain = std::string(rest.substr(0, rest.find('@')));
  }
  return fmt::format("<{:x}.{}@zelvo-all>", ts, header_safe(domain));
}

std::string encode_header_word(std::string_view text) {
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    // "=" and "?" force encoding so that a text which itself looks like an encoded word is shown
    // literally instead of being decoded by the reader.
    if (byte >= 0x80 || is_control(ch) || ch == '=' || ch == '?') {
      return encoded_word(text);
    }
  }
  return std::string(text);
}

std::string display_name_text(std::string_view name) {
  std::string word = encode_header_word(name);
  // A word that differs from the name is already encoded and must stay outside quotes, where mail
  // readers would not decode it.
  if (word != name || name.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) {
    return word;
  }
  std::string quoted = "\"";
  for (char ch : name) {
    // The backslash goes in before the character it escapes: a name such as Jo "J" Smith becomes
    // "Jo \"J\" Smith".
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return quoted + '"';
}

std::string address_text(const records::Address& address) {
  if (address.name.empty()) return header_safe(address.email);
  return fmt::format("{} <{}>", display_name_text(address.name), header_safe(address.email));
}

std::string format_address_list(const std::vector<records::Address>& list) {
  std::string out;
  for (const auto& address : list) {
    if (!out.empty()) out += ", ";
    out += address_text(address);
  }
  return out;
}

std::string base64_crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / kLineLength * 2);
  for (size_t start = 0; start < text.size(); start += kLineLength) {
    // The break is written before each line but the first, so none follows the last: 160
    // characters give lines of 76, 76 and 8 with two breaks.
    if (start > 0) out += kCrlf;
    out += text.substr(start, kLineLength);
  }
  return out;
}

namespace {

// In-Reply-To and References of a reply, one id per line, so that the draft, once sent, threads
// with what it answers.
void add_thread_lines(std::string& out, const records::SendRequest& request) {
  const std::pair<const char*, const std::optional<std::string>*> headers[] = {
      {"In-Reply-To: ", &request.in_reply_to}, {"References: ", &request.references}};
  for (const auto& [name, value] : headers) {
    if (!*value) continue;
    const std::vector<std::string> ids = message_ids(**value);
    // A value without ids gives no header at all rather than an empty one; the other header is
    // still tried.
    if (ids.empty()) continue;
    std::string line = name;
    for (size_t i = 0; i < ids.size(); ++i) {
      // A CRLF followed by a blank folds the header, so the ids on later lines still belong to it.
      if (i > 0) line += "\r\n ";
      line += ids[i];
    }
    add_line(out, line);
  }
}

}  // namespace

Result<std::string> build_draft_message(const records::SendRequest& request, uint64_t ts,
                                        std::string_view date) {
  // With ts 16 the boundaries are "alt_10" and "mix_10_1f0" (16 * 31 = 496). They have to differ
  // because one multipart sits inside the other; the product may wrap, which is well defined for
  // unsigned numbers.
  const std::string alternative = fmt::format("alt_{:x}", ts);
  const std::string mixed = fmt::format("mix_{:x}_{:x}", ts, ts * 31);
  std::string out;

  const auto& from = request.from;
  add_line(out, "From: " + address_text(from));
  // Empty recipient lists and an empty subject leave their header out, since a draft may be
  // unfinished.
  if (!request.to.empty()) add_line(out, "To: " + format_address_list(request.to));
  if (!request.cc.empty()) add_line(out, "Cc: " + format_address_list(request.cc));
  if (!request.bcc.empty()) add_line(out, "Bcc: " + format_address_list(request.bcc));
  if (!request.subject.empty()) add_line(out, "Subject: " + encode_header_word(request.subject));
  add_line(out, fmt::format("Date: {}", date));
  add_line(out, "Message-ID: " + draft_message_id(ts, from.email));
  add_thread_lines(out, request);
  add_line(out, "MIME-Version: 1.0");
  if (request.attachments.empty()) {
    add_line(out, fmt::format("Content-Type: multipart/alternative; boundary=\"{}\"", alternative));
    add_line(out, "");
    add_alternative_block(out, request, alternative);
    return out;
  }
  add_line(out, fmt::format("Content-Type: multipart/mixed; boundary=\"{}\"", mixed));
  add_line(out, "");
  add_line(out, "--" + mixed);
  add_line(out, fmt::format("Content-Type: multipart/alternative; boundary=\"{}\"", alternative));
  add_line(out, "");
  add_alternative_block(out, request, alternative);
  // The alternative block ends without a line end, so this CRLF puts the next "--mix_" boundary at
  // the start of a line.
  out += kCrlf;
  for (const auto& attachment : request.attachments) {
    // The first attachment that fails ends the build, and the text written so far is dropped.
    ZELVO_RETURN_IF_ERROR(add_attachment(out, attachment, mixed));
  }
  add_line(out, "--" + mixed + "--");
  return out;
}

}  // namespace zelvo::mail
