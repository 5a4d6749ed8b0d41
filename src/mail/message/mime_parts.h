// The one walk over a message's MIME parts, shared by everything that names a part by number
// (get_message's attachment list, get_attachment and the batch attachment fetch), so that a part
// id means the same part everywhere.
//
// Parts are numbered in a flat list in the order they appear: the message's root part is 0, and
// the parts of a multipart follow it depth first. An attached message (message/rfc822) is one
// part: the parts inside it are not numbered. For multipart/mixed holding a text body and a PDF,
// the container is 0, the text 1 and the PDF 2.
//
// The text and HTML bodies follow RFC 8621 section 4.1.4 (textBody and htmlBody); an HTML entry in
// the text list is read as plain text, a plain entry in the HTML list as HTML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/mail_records.h"

// The C libraries' own struct tags.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _GByteArray GByteArray;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;
// NOLINTEND(bugprone-reserved-identifier)

namespace zelvo::mail {

// Initialises GMime once for the process; safe from any thread.
void ensure_gmime_ready();

// A part id as the attachment operations take it: an optional "+", then one or more ASCII digits
// of a value that fits 64 bits, and nothing else.
std::optional<uint64_t> parse_part_index(std::string_view id);

// "Name <address>", or the address alone when there is no display name.
std::string header_address_text(std::string_view name, std::string_view address);

// A message's parts and bodies, from a parsed message that someone else owns.
class MimeStructure {
 public:
  explicit MimeStructure(GMimeMessage* message);

  size_t part_count() const { return parts_.size(); }
  // The content of a part: a text part's text as UTF-8 (after charset conversion), a binary
  // part's bytes after the transfer decoding, nothing for a multipart container or an attached
  // message. nullopt when there is no part of that number.
  std::optional<std::string> part_content(size_t index) const;

  // The text body at position i of the textBody list (HTML read as text), nullopt past its end
  // or for an entry that is no text; likewise for HTML.
  std::optional<std::string> text_body_at(size_t i) const;
  std::optional<std::string> html_body_at(size_t i) const;
  // The longest (in bytes) of the bodies at positions 0 to 9, the earlier one on a tie; "" when
  // none.
  std::string longest_text_body() const;
  std::string longest_html_body() const;

  // Every part with a file name or a content id, in part order; its id is its part number.
  std::vector<records::AttachmentInfo> attachments() const;

 private:
  void walk(GMimeObject* part);
  void collect_bodies(GMimeObject* part, std::string_view multipart_subtype, bool in_alternative,
                      std::vector<size_t>* html, std::vector<size_t>* text) const;
  size_t index_of(GMimeObject* part) const;

  std::vector<GMimeObject*> parts_;
  std::vector<size_t> text_body_;
  std::vector<size_t> html_body_;
};

// A message parsed from its bytes, with its structure. The message keeps the bytes and GMime reads
// them in place: part contents are decoded from them when asked for.
class MimeMessage {
 public:
  // Nothing when GMime finds no message in the bytes (empty input, no header).
  static std::optional<MimeMessage> parse(std::string bytes);

  MimeMessage(MimeMessage&& other) noexcept;
  MimeMessage& operator=(MimeMessage&&) = delete;
  MimeMessage(const MimeMessage&) = delete;
  ~MimeMessage();

  const MimeStructure& structure() const { return *structure_; }

 private:
  MimeMessage(std::unique_ptr<std::string> bytes, GByteArray* view, GMimeMessage* message);
  static GByteArray* view_of(std::string& bytes);
  static void release_view(GByteArray* view);

  std::unique_ptr<std::string> bytes_;  // where they are does not change when the message moves
  GByteArray* view_ = nullptr;          // the stream's array over bytes_, owning nothing
  GMimeMessage* message_ = nullptr;
  std::optional<MimeStructure> structure_;
};

}  // namespace zelvo::mail
