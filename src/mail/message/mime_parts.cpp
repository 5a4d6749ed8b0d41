/*
 * Numbers a message's parts, picks its text and HTML bodies and lists its attachments, decoding
 * content only when it is asked for. MimeMessage::parse hands the bytes to GMime and keeps bytes,
 * array and message together; the MimeStructure built over them first fills parts_ by walking the
 * tree, then has collect_bodies fill two lists of indexes into parts_. Later calls go from an
 * index through encoded_content and decode_pieces to bytes, and for text on through charset
 * conversion. The part pointers are borrowed from the message, so a structure must not be used
 * after its message is gone.
 */
#include "mail/message/mime_parts.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "mail/imap/mailbox_names.h"
#include "mail/message/mime_parts_html.h"

namespace zelvo::mail {

namespace {

constexpr size_t kBodiesLookedAt = 10;
// How much encoded content is read and decoded at a time.
constexpr size_t kDecodePiece = 64 * 1024;

std::string_view trim(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return text;
}

std::string or_empty(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// "type/subtype" of a part as GMime holds it, lower-cased.
std::string mime_type_of(GMimeObject* part) {
  GMimeContentType* ct = g_mime_object_get_content_type(part);
  if (ct == nullptr) return "application/octet-stream";
  return base::ascii_lower(or_empty(g_mime_content_type_get_media_type(ct)) + "/" +
                           or_empty(g_mime_content_type_get_media_subtype(ct)));
}

bool is_text_part(GMimeObject* part) {
  if (!GMIME_IS_PART(part)) return false;
  GMimeContentType* ct = g_mime_object_get_content_type(part);
  return ct != nullptr &&
         base::ascii_iequals(or_empty(g_mime_content_type_get_media_type(ct)), "text");
}

// Where a leaf part's content is read from, and how it is transfer-encoded there.
struct EncodedContent {
  GMimeStream* stream;
  GMimeContentEncoding encoding;
};

std::optional<EncodedContent> encoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return std::nullopt;
  GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
  if (stream == nullptr) return std::nullopt;
  return EncodedContent{stream, g_mime_data_wrapper_get_encoding(content)};
}

// Hands the content's bytes after transfer decoding to `sink`, piece by piece.
void decode_pieces(const EncodedContent& content,
                   const std::function<void(std::string_view)>& sink) {
  const GMimeContentEncoding encoding = content.encoding;
  const bool transfer_encoded = encoding == GMIME_CONTENT_ENCODING_BASE64 ||
                                encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
                                encoding == GMIME_CONTENT_ENCODING_UUENCODE;
  GMimeFilter* filter = transfer_encoded ? g_mime_filter_basic_new(encoding, FALSE) : nullptr;
  char* decoded = nullptr;
  size_t decoded_length = 0;
  size_t prespace = 0;
  std::vector<char> piece(kDecodePiece);
  // An earlier read leaves the stream at its end; without the reset, asking for the same part
  // twice would give nothing the second time.
  g_mime_stream_reset(content.stream);
  for (;;) {
    ssize_t n = g_mime_stream_read(content.stream, piece.data(), piece.size());
    if (n <= 0) break;
    if (filter == nullptr) {
      sink(std::string_view(piece.data(), static_cast<size_t>(n)));
      continue;
    }
    // The filter remembers an unfinished base64 group or escape between calls, so a piece may end
    // anywhere. `decoded` points into the filter's own buffer, which the next call reuses, so the
    // sink has to take the bytes at once.
    g_mime_filter_filter(filter, piece.data(), static_cast<size_t>(n), 0, &decoded, &decoded_length,
                         &prespace);
    sink(std::string_view(decoded, decoded_length));
  }
  if (filter != nullptr) {
    // Flushes what the filter still holds after the last piece; this must come before the unref,
    // which frees the buffer `decoded` points into.
    g_mime_filter_complete(filter, piece.data(), 0, 0, &decoded, &decoded_length, &prespace);
    sink(std::string_view(decoded, decoded_length));
    g_object_unref(filter);
  }
}

// The bytes of a leaf part after its transfer decoding, decoded straight into the result, whose
// room is made ahead for the most the content can decode to.
std::string decoded_bytes(GMimePart* part) {
  auto content = encoded_content(part);
  if (!content) return {};
  std::string out;
  const gint64 length = g_mime_stream_length(content->stream);
  if (length > 0) {
    // Base64 makes three bytes of four characters, with 3 added for a last incomplete group: 1000
    // encoded bytes reserve 1000 / 4 * 3 + 3 = 753. The other encodings never decode to more than
    // they take up.
    const auto encoded = static_cast<size_t>(length);
    out.reserve(content->encoding == GMIME_CONTENT_ENCODING_BASE64 ? encoded / 4 * 3 + 3 : encoded);
  }
  decode_pieces(*content, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

// How many bytes decoded_bytes would answer, without holding them.
size_t decoded_size(GMimePart* part) {
  auto content = encoded_content(part);
  if (!content) return 0;
  size_t size = 0;
  decode_pieces(*content, [&size](std::string_view piece) { size += piece.size(); });
  return size;
}

// A text part's content as UTF-8: converted from its charset; without a charset, or when the
// charset is unknown or the bytes do not convert, read as UTF-8 with invalid sequences replaced.
std::string text_content(GMimePart* part) {
  std::string bytes = decoded_bytes(part);
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  if (charset == nullptr || g_ascii_strcasecmp(charset, "utf-8") == 0 ||
      g_ascii_strcasecmp(charset, "utf8") == 0 || g_ascii_strcasecmp(charset, "us-ascii") == 0) {
    return base::utf8_lossy(bytes);
  }
  iconv_t cd = g_mime_iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return base::utf8_lossy(bytes);
  char* converted = g_mime_iconv_strndup(cd, bytes.data(), bytes.size());
  g_mime_iconv_close(cd);
  if (converted == nullptr) return base::utf8_lossy(bytes);
  std::string out = base::utf8_lossy(converted);
  g_free(converted);
  return out;
}

// The raw text of an attached message.
std::string message_text(GMimeMessagePart* part) {
  GMimeMessage* inner = g_mime_message_part_get_message(part);
  if (inner == nullptr) return {};
  GMimeStream* sink = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, sink);
  // The array belongs to the stream and goes with it, so the text is copied out before the unref.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink));
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(sink);
  return out;
}

// The JMAP "name" of a part: the Content-Disposition filename, else the Content-Type name.
std::string part_name(GMimeObject* part) {
  const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
  if (name == nullptr) name = g_mime_object_get_content_type_parameter(part, "name");
  return or_empty(name);
}

std::string disposition_of(GMimeObject* part) {
  return base::ascii_lower(or_empty(g_mime_object_get_disposition(part)));
}

bool is_inline_media(std::string_view type) {
  return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

// Flattens groups: their members are added in place and the group's own name is dropped. Since the
// recursion shares `out`, the comma test works across group borders: a group of two mailboxes
// followed by one more gives three entries with two commas between them.
void append_addresses(InternetAddressList* list, std::string& out) {
  if (list == nullptr) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* ia = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(ia)) {
      append_addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) continue;
    if (!out.empty()) out += ", ";
    out += header_address_text(
        or_empty(internet_address_get_name(ia)),
        or_empty(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))));
  }
}

std::string address_text(InternetAddressList* list) {
  std::string out;
  append_addresses(list, out);
  return out;
}

// The Date header in RFC 3339 form, "" when it is missing or does not parse.
std::string rfc3339_date(GMimeMessage* message) {
  if (g_mime_object_get_header(GMIME_OBJECT(message), "Date") == nullptr) return {};
  GDateTime* date = g_mime_message_get_date(message);
  if (date == nullptr) return {};
  gchar* base = g_date_time_format(date, "%Y-%m-%dT%H:%M:%S");
  std::string out = or_empty(base);
  g_free(base);
  GTimeSpan offset = g_date_time_get_utc_offset(date);
  if (offset == 0) {
    out += 'Z';
  } else {
    // The sign is written on its own and the minutes are taken from the absolute value, so that
    // division and remainder stay positive: an offset of -330 minutes gives 330 / 60 = 5 and 330 %
    // 60 = 30, written "-05:30".
    int64_t minutes = (offset < 0 ? -offset : offset) / G_TIME_SPAN_MINUTE;
    char buf[8];
    g_snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+',
               static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    out += buf;
  }
  return out;
}

// Describes an attached message by its headers and first bodies. It does not call attachments(),
// so a message attached inside this one is not opened in turn and the nesting stops after one
// level.
records::InnerEmail inner_email_of(GMimeMessage* message) {
  records::InnerEmail e;
  const char* subject = g_mime_message_get_subject(message);
  e.subject = subject != nullptr ? std::string(subject) : "(No Subject)";
  e.from = address_text(g_mime_message_get_from(message));
  e.to = address_text(g_mime_message_get_to(message));
  e.cc = address_text(g_mime_message_get_cc(message));
  e.date = rfc3339_date(message);
  MimeStructure inner(message);
  e.html_body = inner.html_body_at(0).value_or("");
  e.text_body = inner.text_body_at(0).value_or("");
  return e;
}

// What a part's own headers say about it as an attachment.
struct HeaderFacts {
  std::optional<std::string> filename;
  std::optional<std::string> content_id;
  std::optional<std::string> first_content_type;  // the raw value of the first Content-Type
  bool is_inline = false;
};

// The name parameter of a Content-Type value. GMime drops the parameters of a value without a
// subtype ("text; name=a.txt"), so those are read on their own.
std::optional<std::string> content_type_name(const std::string& raw) {
  std::optional<std::string> name;
  std::string_view value = raw;
  size_t semi = value.find(';');
  // Only the stretch before the first ";" is tested, so a "/" inside a parameter, as in "text;
  // name=a/b", does not count as a subtype. Without a ";" the whole value is tested.
  if (value.substr(0, semi).find('/') != std::string_view::npos) {
    GMimeContentType* ct = g_mime_content_type_parse(nullptr, raw.c_str());
    if (ct != nullptr) {
      const char* file = g_mime_content_type_get_parameter(ct, "name");
      if (file != nullptr) name = file;
      g_object_unref(ct);
    }
  } else if (semi != std::string_view::npos) {
    GMimeParamList* params = g_mime_param_list_parse(nullptr, raw.c_str() + semi + 1);
    if (params != nullptr) {
      GMimeParam* param = g_mime_param_list_get_parameter(params, "name");
      if (param != nullptr && g_mime_param_get_value(param) != nullptr) {
        name = g_mime_param_get_value(param);
      }
      g_object_unref(params);
    }
  }
  return name;
}

// Goes through the headers one by one, as a part can carry the same header twice. A
// Content-Disposition filename replaces what was found before, while a Content-Type name only
// fills a gap, so the disposition wins in either order. Of repeated headers, the first
// Content-Type and the first non-empty Content-ID count.
HeaderFacts header_facts(GMimeObject* part) {
  HeaderFacts facts;
  GMimeHeaderList* headers = g_mime_object_get_header_list(part);
  int n = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
  for (int i = 0; i < n; ++i) {
    GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
    std::string name = or_empty(g_mime_header_get_name(h));
    std::string raw = or_empty(g_mime_header_get_raw_value(h));
    if (base::ascii_iequals(name, "Content-Type")) {
      if (!facts.first_content_type) facts.first_content_type = raw;
      auto file = content_type_name(raw);
      if (file && !facts.filename) facts.filename = std::move(file);
    } else if (base::ascii_iequals(name, "Content-Disposition")) {
      GMimeContentDisposition* d = g_mime_content_disposition_parse(nullptr, raw.c_str());
      if (d != nullptr) {
        const char* file = g_mime_content_disposition_get_parameter(d, "filename");
        if (file != nullptr) facts.filename = file;
        if (base::ascii_iequals(or_empty(g_mime_content_disposition_get_disposition(d)),
                                "inline")) {
          facts.is_inline = true;
        }
        g_object_unref(d);
      }
    } else if (base::ascii_iequals(name, "Content-ID") && !facts.content_id) {
      const std::string value = or_empty(g_mime_header_get_value(h));
      std::string_view id = trim(value);
      // The two brackets are removed independently, and the second trim takes the spaces they
      // enclosed: "< a1 >" becomes "a1". An id of "<>" ends up empty and is not stored, which
      // leaves room for a later Content-ID header.
      if (!id.empty() && id.front() == '<') id.remove_prefix(1);
      if (!id.empty() && id.back() == '>') id.remove_suffix(1);
      id = trim(id);
      if (!id.empty()) facts.content_id = std::string(id);
    }
  }
  return facts;
}

// "type/subtype" of the first Content-Type header: "type/octet-stream" when it names no subtype.
std::string listed_content_type(const std::string& raw) {
  std::string_view value = trim(std::string_view(raw).substr(0, raw.find(';')));
  if (value.empty()) return "application/octet-stream";
  if (value.find('/') == std::string_view::npos) {
    return base::ascii_lower(value) + "/octet-stream";
  }
  GMimeContentType* ct = g_mime_content_type_parse(nullptr, raw.c_str());
  std::string type = ct != nullptr ? or_empty(g_mime_content_type_get_media_type(ct)) : "";
  std::string subtype = ct != nullptr ? or_empty(g_mime_content_type_get_media_subtype(ct)) : "";
  if (ct != nullptr) g_object_unref(ct);
  if (type.empty()) type = "application";
  if (subtype.empty()) subtype = "octet-stream";
  return base::ascii_lower(type + "/" + subtype);
}

}  // namespace

void ensure_gmime_ready() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::optional<uint64_t> parse_part_index(std::string_view id) {
  return base::parse_decimal_u64(id);
}

std::string header_address_text(std::string_view name, std::string_view address) {
  if (name.empty()) return std::string(address);
  std::string out(name);
  out += " <";
  out += address;
  out += '>';
  return out;
}

MimeStructure::MimeStructure(GMimeMessage* message) {
  GMimeObject* root = message != nullptr ? g_mime_message_get_mime_part(message) : nullptr;
  if (root == nullptr) return;
  // Has to run first: collect_bodies stores part numbers and finds them by searching parts_.
  walk(root);
  collect_bodies(root, "", false, &html_body_, &text_body_);
}

void MimeStructure::walk(GMimeObject* part) {
  // A container is added before its children, which gives the depth-first numbers. A mixed part
  // holding an alternative (plain, HTML) and a PDF is numbered mixed 0, alternative 1, plain 2,
  // HTML 3, PDF 4. An attached message is not a multipart, so the walk does not go into it.
  parts_.push_back(part);
  if (GMIME_IS_MULTIPART(part)) {
    auto* multipart = GMIME_MULTIPART(part);
    int n = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < n; ++i) {
      walk(g_mime_multipart_get_part(multipart, i));
    }
  }
}

size_t MimeStructure::index_of(GMimeObject* part) const {
  return static_cast<size_t>(std::find(parts_.begin(), parts_.end(), part) - parts_.begin());
}

// RFC 8621 section 4.1.4, parseStructure. The root is handled as the single part of a
// multipart/mixed; `html` or `text` set to null stops that list from taking further parts of
// this level.
void MimeStructure::collect_bodies(GMimeObject* part, std::string_view multipart_subtype,
                                   bool in_alternative, std::vector<size_t>* html,
                                   std::vector<size_t>* text) const {
  std::vector<GMimeObject*> level;
  std::string subtype(multipart_subtype);
  if (subtype.empty()) {
    level.push_back(part);
    subtype = "mixed";
  } else {
    auto* multipart = GMIME_MULTIPART(part);
    int n = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < n; ++i) level.push_back(g_mime_multipart_get_part(multipart, i));
  }
  // Remembered so that the end of an alternative can tell which entries were added at this level
  // or below it.
  const size_t text_length = text != nullptr ? text->size() : 0;
  const size_t html_length = html != nullptr ? html->size() : 0;
  for (size_t i = 0; i < level.size(); ++i) {
    GMimeObject* child = level[i];
    std::string type = mime_type_of(child);
    if (GMIME_IS_MULTIPART(child)) {
      std::string sub = type.substr(type.find('/') + 1);
      // The child gets the pointers as they are now: a list already closed at this level stays
      // closed further down. Once below an alternative, in_alternative stays true whatever the
      // containers in between.
      collect_bodies(child, sub, in_alternative || sub == "alternative", html, text);
      continue;
    }
    // The first part of a level may be a body even when it has a name. Later ones may not inside a
    // related part, and elsewhere only as media or without a name: in a mixed part with a text, a
    // second text named notes.txt and an unnamed footer, notes.txt is the one left out.
    bool is_inline =
        disposition_of(child) != "attachment" &&
        (type == "text/plain" || type == "text/html" || is_inline_media(type)) &&
        (i == 0 || (subtype != "related" && (is_inline_media(type) || part_name(child).empty())));
    if (!is_inline) continue;
    size_t index = index_of(child);
    // Direct children of an alternative are versions of one content, so plain text and HTML go to
    // the list of their own kind only; media go to neither.
    if (subtype == "alternative") {
      if (type == "text/plain" && text != nullptr) text->push_back(index);
      if (type == "text/html" && html != nullptr) html->push_back(index);
      continue;
    }
    if (in_alternative) {
      // In one branch of an alternative, say a related part with HTML and an image, the HTML shows
      // which version the branch is. Closing the other list before the pushes below keeps the HTML
      // and the image after it out of the text list. Only the local pointer is cleared, so the
      // caller's level keeps both lists.
      if (type == "text/plain") html = nullptr;
      if (type == "text/html") text = nullptr;
    }
    // Outside an alternative a part goes into both lists: a message that is a single plain text
    // has entry 0 in text and HTML alike.
    if (text != nullptr) text->push_back(index);
    if (html != nullptr) html->push_back(index);
  }
  // When the alternative brought entries for one list only, the other gets the same ones. A lone
  // HTML version numbered 2 gives html {2} and then text {2}, which text_body_at converts. At most
  // one of the two copies runs, since each needs its source to have grown and its target not to
  // have.
  if (subtype == "alternative" && text != nullptr && html != nullptr) {
    if (text_length == text->size() && html_length != html->size()) {
      for (size_t k = html_length; k < html->size(); ++k) text->push_back((*html)[k]);
    }
    if (html_length == html->size() && text_length != text->size()) {
      for (size_t k = text_length; k < text->size(); ++k) html->push_back((*text)[k]);
    }
  }
}

std::optional<std::string> MimeStructure::part_content(size_t index) const {
  if (index >= parts_.size()) return std::nullopt;
  GMimeObject* part = parts_[index];
  if (!GMIME_IS_PART(part)) return std::string();
  if (is_text_part(part)) return text_content(GMIME_PART(part));
  return decoded_bytes(GMIME_PART(part));
}

std::optional<std::string> MimeStructure::text_body_at(size_t i) const {
  if (i >= text_body_.size()) return std::nullopt;
  GMimeObject* part = parts_[text_body_[i]];
  if (!is_text_part(part)) return std::nullopt;
  std::string content = text_content(GMIME_PART(part));
  return mime_type_of(part) == "text/html" ? html_to_text(content) : content;
}

std::optional<std::string> MimeStructure::html_body_at(size_t i) const {
  if (i >= html_body_.size()) return std::nullopt;
  GMimeObject* part = parts_[html_body_[i]];
  if (!is_text_part(part)) return std::nullopt;
  std::string content = text_content(GMIME_PART(part));
  return mime_type_of(part) == "text/html" ? content : text_to_html(content);
}

std::string MimeStructure::longest_text_body() const {
  std::string longest;
  for (size_t i = 0; i < kBodiesLookedAt; ++i) {
    auto body = text_body_at(i);
    if (!body) break;
    if (body->size() > longest.size()) longest = std::move(*body);
  }
  return longest;
}

std::string MimeStructure::longest_html_body() const {
  std::string longest;
  for (size_t i = 0; i < kBodiesLookedAt; ++i) {
    auto body = html_body_at(i);
    if (!body) break;
    if (body->size() > longest.size()) longest = std::move(*body);
  }
  return longest;
}

std::vector<records::AttachmentInfo> MimeStructure::attachments() const {
  std::vector<records::AttachmentInfo> out;
  for (size_t index = 0; index < parts_.size(); ++index) {
    GMimeObject* part = parts_[index];
    GMimeHeaderList* headers = g_mime_object_get_header_list(part);
    // Skipping does not renumber: the id below is the index in parts_, so that part_content finds
    // the same part by it.
    if (headers == nullptr || g_mime_header_list_get_count(headers) == 0) continue;
    HeaderFacts facts = header_facts(part);
    if (!facts.filename && !facts.content_id) continue;
    records::AttachmentInfo a;
    a.id = std::to_string(index);
    if (facts.filename) {
      a.filename = *facts.filename;
      a.is_inline = facts.is_inline;
    } else {
      // A part known only by its content id is taken as inline, and the id stands in for the file
      // name; with a file name the disposition decides.
      a.filename = *facts.content_id;
      a.is_inline = true;
    }
    a.content_id = facts.content_id;
    a.content_type = facts.first_content_type ? listed_content_type(*facts.first_content_type)
                                              : "application/octet-stream";
    if (GMIME_IS_MESSAGE_PART(part)) {
      a.size = message_text(GMIME_MESSAGE_PART(part)).size();
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
      if (a.content_type == "message/rfc822" && inner != nullptr) {
        a.inner_email = inner_email_of(inner);
      }
    } else if (is_text_part(part)) {
      // Counts the UTF-8 text that part_content hands out, not the part's own bytes. The index is
      // below parts_.size(), so there is a value to dereference.
      a.size = part_content(index)->size();
    } else if (GMIME_IS_PART(part)) {
      a.size = decoded_size(GMIME_PART(part));
    }
    out.push_back(std::move(a));
  }
  return out;
}

MimeMessage::MimeMessage(std::unique_ptr<std::string> bytes, GByteArray* view,
                         GMimeMessage* message)
    : bytes_(std::move(bytes)), view_(view), message_(message) {
  structure_.emplace(message_);
}

MimeMessage::MimeMessage(MimeMessage&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      view_(other.view_),
      message_(other.message_),
      structure_(std::move(other.structure_)) {
  // The new object now owns the array and the message; left in place, these pointers would make
  // the destructor of `other` release them a second time. The part pointers in structure_ stay
  // valid because the message itself does not move.
  other.view_ = nullptr;
  other.message_ = nullptr;
  other.structure_.reset();
}

MimeMessage::~MimeMessage() {
  // Users go before what they use: the structure points into the message, the message reads
  // through the array, and the array points into bytes_, which is destroyed after this body.
  structure_.reset();
  if (message_ != nullptr) g_object_unref(message_);
  release_view(view_);
}

// A byte array over `bytes` that does not own them, for a memory stream that reads them in place.
GByteArray* MimeMessage::view_of(std::string& bytes) {
  // The array must only be read: growing it would make GLib reallocate memory that belongs to the
  // string.
  GByteArray* view = g_byte_array_new();
  view->data = reinterpret_cast<guint8*>(bytes.data());
  view->len = static_cast<guint>(bytes.size());
  return view;
}

// Frees the array and leaves the bytes it points at alone.
void MimeMessage::release_view(GByteArray* view) {
  if (view != nullptr) g_byte_array_free(view, FALSE);
}

std::optional<MimeMessage> MimeMessage::parse(std::string bytes) {
  ensure_gmime_ready();
  // A GByteArray holds its length in a guint, so a longer input would be cut short by the cast in
  // view_of.
  if (bytes.size() > G_MAXUINT) return std::nullopt;
  // Held through a pointer because a short string can keep its characters inside the object
  // itself: moving such a string would move them and leave the array pointing at the old place.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  GByteArray* view = view_of(*owned);
  // The stream reads the bytes where they are, and the parsed parts keep their contents as
  // pieces of it, so nothing of the message is copied; the message keeps the stream.
  GMimeStream* stream = g_mime_stream_mem_new();
  g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), view);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_object_unref(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  if (message == nullptr) {
    release_view(view);
    return std::nullopt;
  }
  return MimeMessage(std::move(owned), view, message);
}

}  // namespace zelvo::mail
