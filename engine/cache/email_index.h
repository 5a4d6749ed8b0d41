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

// The members of a record as the page or the cache file gives them, before the missing and
// derived fields are filled in.
struct EntryFields {
  std::optional<std::string> uid, folder, username, from, from_email, to, cc, reply_to, subject,
      date_text, date_str, priority, color, content_type, message_id, references, body_text,
      attachment_text;
  std::optional<std::int64_t> date_ms, size, cached_at;
  std::optional<bool> read, flagged, answered, forwarded, draft, junk, deleted, has_attachment,
      is_calendar_event, is_signed, body_indexed;
  std::optional<std::vector<std::string>> to_emails, cc_emails, flags, labels, attachment_exts;

  // A member's value: a text, a number, a boolean, or a list of texts.
  void set_text(std::string_view key, std::string value);
  void set_number(std::string_view key, double value, std::string text);
  void set_bool(std::string_view key, bool value);
  void set_list(std::string_view key, std::vector<std::string> values);
};

// Fills in what is missing: the id, the addresses, the date in both forms, what the flags say
// (explicit booleans win), the search copies.
EmailIndex finish_entry(EntryFields fields, std::string_view folder, std::string_view user);

// Sets the flags and everything derived from them (read, flagged, ..., labels, hasAttachment).
void apply_flags(EmailIndex& entry, std::vector<std::string> flags);
// Recomputes the lower-cased search copies.
void refresh_search_fields(EmailIndex& entry);

// From a `folderReport` element; no UID gives nothing.
std::optional<EmailIndex> index_from_element(const Element& element, std::string_view folder,
                                             std::string_view user, std::int64_t now);

// From a record the page gives; fails when the value is not an object.
Result<EmailIndex> index_from_json(const Json& value, std::string_view folder,
                                   std::string_view user);

// Appends the record's JSON text, its fields in the record's order.
void append_index_json(std::string& out, const EmailIndex& entry);

std::string priority_of(std::string_view pty);

}  // namespace zelvo::engine::cache
