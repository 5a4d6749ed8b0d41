// EmailIndex: one cached message as the mail cache stores and searches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::cache {

struct EmailIndex {
  std::string id;
  std::string folder;
  std::string uid;
  std::string username;
  std::string from;
  std::string from_email;
  std::string to;
  std::vector<std::string> to_emails;
  std::string cc;
  std::vector<std::string> cc_emails;
  std::string reply_to;
  std::string subject;
  std::string subject_lower;
  std::int64_t date = 0;
  std::string date_str;
  std::int64_t size = 0;
  std::vector<std::string> flags;
  bool read = false;
  bool flagged = false;
  bool answered = false;
  bool forwarded = false;
  bool draft = false;
  bool junk = false;
  bool deleted = false;
  std::vector<std::string> labels;
  std::string priority = "normal";
  std::string color;
  bool has_attachment = false;
  std::string message_id;
  std::string references;
  std::string content_type;
  bool is_calendar_event = false;
  bool is_signed = false;
  std::string body_text;
  bool body_indexed = false;
  std::string attachment_text;
  std::vector<std::string> attachment_exts;
  std::int64_t cached_at = 0;

  // Lower-cased copies that the search matches against (not part of the record).
  std::string from_lower;
  std::string recipients_lower;
  std::string body_lower;
  std::string attachment_lower;
};

// Sets the flags and everything derived from them (read, flagged, ..., labels, hasAttachment).
void apply_flags(EmailIndex& entry, std::vector<std::string> flags);
// Recomputes the lower-cased search copies and the derived address fields.
void refresh_search_fields(EmailIndex& entry);

// From a `folderReport` element; no UID gives nothing.
std::optional<EmailIndex> index_from_element(const Element& element, std::string_view folder,
                                             std::string_view user, std::int64_t now);

// From a record the page or the cache file holds; missing fields take their defaults and derived
// fields are filled in. Fails when the value is not an object.
template <class J>
Result<EmailIndex> index_from_json(const J& value, std::string_view folder, std::string_view user);

Json index_to_json(const EmailIndex& entry);

std::string priority_of(std::string_view pty);

}  // namespace zelvo::engine::cache
