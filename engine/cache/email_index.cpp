/*
 * Builds the cached form of a mail message from a parsed element or a JSON record, and writes it
 * out as JSON. A JSON record first passes through EntryFields, whose setters keep an absent member
 * distinct from false or zero; finish_entry then fills the gaps. The element route fills an entry
 * directly. Both routes set the content type before apply_flags, because the attachment test reads
 * it, and end with refresh_search_fields, because the lower-cased copies are made from the
 * finished texts.
 */
#include "engine/cache/email_index.h"

#include "engine/email/addresses.h"
#include "engine/email/flags.h"
#include "engine/utils/dates.h"
#include "engine/utils/json_writer.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::cache {
namespace {

// Matches on a prefix so that parameters after the type don't matter: "text/calendar;
// method=REQUEST" counts as "text/calendar".
bool content_type_is(std::string_view content_type, std::string_view type) {
  return utils::istarts_with_ascii(utils::trim(content_type), type);
}

// Moves the value out but leaves the optional engaged, so a second take of the same field would
// see a moved-from value.
template <class T>
T take(std::optional<T>& v, T fallback = T()) {
  return v ? std::move(*v) : std::move(fallback);
}

}  // namespace

// Keys that match no branch are dropped, among them "id", which finish_entry builds again. The
// final branch accepts booleans sent as text and comes last, so that a subject of "true" stays a
// subject.
void EntryFields::set_text(std::string_view key, std::string value) {
  if (key == "uid")
    uid = std::move(value);
  else if (key == "folder")
    folder = std::move(value);
  else if (key == "username")
    username = std::move(value);
  else if (key == "from")
    from = std::move(value);
  else if (key == "fromEmail")
    from_email = std::move(value);
  else if (key == "to")
    to = std::move(value);
  else if (key == "cc")
    cc = std::move(value);
  else if (key == "replyTo")
    reply_to = std::move(value);
  else if (key == "subject")
    subject = std::move(value);
  else if (key == "date")
    date_text = std::move(value);
  else if (key == "dateStr")
    date_str = std::move(value);
  else if (key == "priority")
    priority = std::move(value);
  else if (key == "color")
    color = std::move(value);
  else if (key == "contentType")
    content_type = std::move(value);
  else if (key == "messageId")
    message_id = std::move(value);
  else if (key == "references")
    references = std::move(value);
  else if (key == "bodyText")
    body_text = std::move(value);
  else if (key == "attachmentText")
    attachment_text = std::move(value);
  else if (key == "size")
    size = parse_integer(utils::trim(value));
  else if (key == "cachedAt")
    cached_at = parse_integer(utils::trim(value));
  else if (key == "flags")
    flags = email::split_flags(value);
  else if (value == "true" || value == "false")
    set_bool(key, value == "true");
}

// Only three keys have numeric slots; for the others the number's text goes on to set_text, so a
// uid of 42 is stored as "42".
void EntryFields::set_number(std::string_view key, double value, std::string text) {
  // The bound lies just under 2^53 (about 9.007e15), where a double still holds every integer
  // exactly. Larger values, and NaN, which fails both comparisons, become 0, so the cast only sees
  // what an int64 can hold. Fractions are cut toward zero: 12.9 gives 12.
  const bool integral = value <= 9.0e15 && value >= -9.0e15;
  const std::int64_t n = integral ? static_cast<std::int64_t>(value) : 0;
  if (key == "date")
    date_ms = n;
  else if (key == "size")
    size = n;
  else if (key == "cachedAt")
    cached_at = n;
  else
    set_text(key, std::move(text));
}

void EntryFields::set_bool(std::string_view key, bool value) {
  if (key == "read")
    read = value;
  else if (key == "flagged")
    flagged = value;
  else if (key == "answered")
    answered = value;
  else if (key == "forwarded")
    forwarded = value;
  else if (key == "draft")
    draft = value;
  else if (key == "junk")
    junk = value;
  else if (key == "deleted")
    deleted = value;
  else if (key == "hasAttachment")
    has_attachment = value;
  else if (key == "isCalendarEvent")
    is_calendar_event = value;
  else if (key == "isSigned")
    is_signed = value;
  else if (key == "bodyIndexed")
    body_indexed = value;
}

void EntryFields::set_list(std::string_view key, std::vector<std::string> values) {
  if (key == "toEmails")
    to_emails = std::move(values);
  else if (key == "ccEmails")
    cc_emails = std::move(values);
  else if (key == "flags")
    flags = std::move(values);
  else if (key == "labels")
    labels = std::move(values);
  else if (key == "attachmentExts")
    attachment_exts = std::move(values);
}

// A non-empty folder argument overrides the record's folder, whereas the user argument is only a
// fallback for a record with no username member.
EmailIndex finish_entry(EntryFields f, std::string_view folder, std::string_view user) {
  EmailIndex e;
  e.uid = take(f.uid);
  e.folder = folder.empty() ? take(f.folder) : std::string(folder);
  // Needs the final folder and uid: "INBOX" and "42" give "INBOX:42".
  e.id = e.folder + ":" + e.uid;
  e.username = f.username ? std::move(*f.username) : std::string(user);
  e.from = take(f.from);
  // A given address wins even when empty; otherwise it is worked out from e.from, which must be
  // set first. The To and Cc lists follow the same rule.
  e.from_email = f.from_email ? std::move(*f.from_email) : email::address_of(e.from);
  e.to = take(f.to);
  e.to_emails = f.to_emails ? std::move(*f.to_emails) : email::addresses_of_list(e.to);
  e.cc = take(f.cc);
  e.cc_emails = f.cc_emails ? std::move(*f.cc_emails) : email::addresses_of_list(e.cc);
  e.reply_to = take(f.reply_to);
  e.subject = take(f.subject);
  const std::string date_str = take(f.date_str);
  // A numeric date wins outright, even 0. Otherwise the "date" text is tried, then "dateStr"; when
  // neither parses, the date stays 0.
  if (f.date_ms) {
    e.date = *f.date_ms;
  } else if (auto ms = utils::parse_any_date(f.date_text ? *f.date_text : date_str)) {
    e.date = *ms;
  } else if (auto ms2 = utils::parse_any_date(date_str)) {
    e.date = *ms2;
  }
  // Given wording is kept: dateStr first, then the raw date text even if it didn't parse. Only a
  // record with neither gets ISO text made from the number, and a date of 0 counts as no date.
  if (!date_str.empty())
    e.date_str = date_str;
  else if (f.date_text)
    e.date_str = std::move(*f.date_text);
  else if (e.date != 0)
    e.date_str = utils::iso_text(utils::from_epoch_ms(e.date));
  e.size = f.size.value_or(0);
  e.priority = take(f.priority, std::string("normal"));
  e.color = take(f.color);
  e.content_type = take(f.content_type);
  e.message_id = take(f.message_id);
  e.references = take(f.references);
  e.is_calendar_event =
      f.is_calendar_event.value_or(content_type_is(e.content_type, "text/calendar"));
  e.is_signed = f.is_signed.value_or(content_type_is(e.content_type, "multipart/signed"));
  // Must run before the overrides below, since it overwrites the booleans, the labels and
  // has_attachment. If the flags set read to true here, an explicit "read": false turns it back on
  // the next line.
  apply_flags(e, take(f.flags));
  e.read = f.read.value_or(e.read);
  e.flagged = f.flagged.value_or(e.flagged);
  e.answered = f.answered.value_or(e.answered);
  e.forwarded = f.forwarded.value_or(e.forwarded);
  e.draft = f.draft.value_or(e.draft);
  e.junk = f.junk.value_or(e.junk);
  e.deleted = f.deleted.value_or(e.deleted);
  e.has_attachment = f.has_attachment.value_or(e.has_attachment);
  if (f.labels) e.labels = std::move(*f.labels);
  e.body_text = take(f.body_text);
  e.body_indexed = f.body_indexed.value_or(false);
  e.attachment_text = take(f.attachment_text);
  e.attachment_exts = take(f.attachment_exts);
  e.cached_at = f.cached_at.value_or(0);
  refresh_search_fields(e);
  return e;
}

// Trimming and lower-casing come first, so " HIGH " gives "high"; "3", an empty text and unknown
// values give "normal".
std::string priority_of(std::string_view pty) {
  const std::string p = utils::ascii_lower(utils::trim(pty));
  if (p == "1" || p == "2" || p == "high") return "high";
  if (p == "4" || p == "5" || p == "low") return "low";
  return "normal";
}

// Derived values are overwritten, not merged, so a caller with booleans of its own has to apply
// them afterwards. The tests look at the resolved list, not at the argument.
void apply_flags(EmailIndex& e, std::vector<std::string> flags) {
  e.flags = email::resolve_flags(flags);
  e.read = email::has_flag(e.flags, "Seen");
  e.flagged = email::has_flag(e.flags, "Flagged");
  e.answered = email::has_flag(e.flags, "Answered");
  e.forwarded = email::has_flag(e.flags, "Redirected");
  e.draft = email::has_flag(e.flags, "Draft");
  e.junk = email::has_flag(e.flags, "Junk");
  e.deleted = email::has_flag(e.flags, "Deleted");
  e.labels = email::labels_of(e.flags);
  e.has_attachment = email::has_attachment(e.content_type, e.flags);
}

void refresh_search_fields(EmailIndex& e) {
  e.subject_lower = utils::to_lower(e.subject);
  e.from_lower = utils::to_lower(e.from);
  e.recipients_lower = utils::to_lower(e.to);
  if (!e.cc.empty()) {
    // The line break keeps a one-line search term from matching across the end of To and the start
    // of Cc.
    e.recipients_lower += '\n';
    e.recipients_lower += utils::to_lower(e.cc);
  }
  e.body_lower = utils::to_lower(e.body_text);
  e.attachment_lower = utils::to_lower(e.attachment_text);
}

std::optional<EmailIndex> index_from_element(const Element& el, std::string_view folder,
                                             std::string_view user, std::int64_t now) {
  const std::string* uid = el.attr("UID");
  // An empty UID is refused too, since the id would then be just the folder and a colon, the same
  // for each such message.
  if (uid == nullptr || uid->empty()) return std::nullopt;
  EmailIndex e;
  e.uid = *uid;
  e.folder = std::string(folder);
  e.id = e.folder + ":" + e.uid;
  e.username = std::string(user);
  e.from = el.field_or("E-From");
  e.from_email = email::address_of(e.from);
  e.to = el.field_or("E-To");
  e.to_emails = email::addresses_of_list(e.to);
  e.cc = el.field_or("E-Cc");
  e.cc_emails = email::addresses_of_list(e.cc);
  e.reply_to = el.field_or("E-Reply-To");
  e.subject = el.field_or("Subject");
  if (utils::trim(e.subject).empty()) e.subject = "(No Subject)";
  const std::string internal = el.field_or("INTERNALDATE");
  // The compact form gives ISO text, while other readable forms keep their original text in
  // date_str. If neither parse works, date stays 0 and date_str stays empty.
  if (auto d = utils::parse_compact(internal)) {
    e.date = utils::to_epoch_ms(*d);
    e.date_str = utils::iso_text(*d);
  } else if (auto ms = utils::parse_any_date(internal)) {
    e.date = *ms;
    e.date_str = internal;
  }
  e.size = parse_integer(utils::trim(el.field_or("SIZE"))).value_or(0);
  e.priority = priority_of(el.field_or("Pty"));
  e.color = el.field_or("X-Color");
  e.content_type = el.field_or("Content-Type");
  e.is_calendar_event = content_type_is(e.content_type, "text/calendar");
  e.is_signed = content_type_is(e.content_type, "multipart/signed");
  e.message_id = el.field_or("Message-ID");
  e.references = el.field_or("References");
  apply_flags(e, email::split_flags(el.field_or("FLAGS")));
  e.cached_at = now;
  refresh_search_fields(e);
  return e;
}

Result<EmailIndex> index_from_json(const Json& v, std::string_view folder, std::string_view user) {
  if (!v.is_object()) {
    return err("invalid type: expected a message record, found " + std::string(v.type_name()));
  }
  EntryFields f;
  // The JSON type picks the setter, so "date" lands in date_ms as a number and in date_text as a
  // string. Nulls and nested objects match no branch and count as absent.
  for (auto it = v.begin(); it != v.end(); ++it) {
    const Json& value = it.value();
    if (value.is_array()) {
      std::vector<std::string> list;
      for (const auto& item : value) {
        if (auto t = text_of(&item)) list.push_back(std::move(*t));
      }
      f.set_list(it.key(), std::move(list));
    } else if (value.is_boolean()) {
      f.set_bool(it.key(), value.get<bool>());
    } else if (value.is_number()) {
      f.set_number(it.key(), value.get<double>(), text_or(&value));
    } else if (value.is_string()) {
      f.set_text(it.key(), value.get<std::string>());
    }
  }
  return finish_entry(std::move(f), folder, user);
}

// Key names match those the setters read, so index_from_json can load this text again. The
// booleans then come back as explicit values and outrank the flags. Of the lower-cased copies only
// the subject's is written; loading rebuilds them all.
void append_index_json(std::string& out, const EmailIndex& e) {
  utils::JsonObjectWriter w(out);
  w.field("id", e.id);
  w.field("folder", e.folder);
  w.field("uid", e.uid);
  w.field("username", e.username);
  w.field("from", e.from);
  w.field("fromEmail", e.from_email);
  w.field("to", e.to);
  w.field("toEmails", e.to_emails);
  w.field("cc", e.cc);
  w.field("ccEmails", e.cc_emails);
  w.field("replyTo", e.reply_to);
  w.field("subject", e.subject);
  w.field("subjectLower", e.subject_lower);
  w.field("date", e.date);
  w.field("dateStr", e.date_str);
  w.field("size", e.size);
  w.field("flags", e.flags);
  w.field("read", e.read);
  w.field("flagged", e.flagged);
  w.field("answered", e.answered);
  w.field("forwarded", e.forwarded);
  w.field("draft", e.draft);
  w.field("junk", e.junk);
  w.field("deleted", e.deleted);
  w.field("labels", e.labels);
  w.field("priority", e.priority);
  w.field("color", e.color);
  w.field("hasAttachment", e.has_attachment);
  w.field("messageId", e.message_id);
  w.field("references", e.references);
  w.field("contentType", e.content_type);
  w.field("isCalendarEvent", e.is_calendar_event);
  w.field("isSigned", e.is_signed);
  w.field("bodyText", e.body_text);
  w.field("bodyIndexed", e.body_indexed);
  w.field("attachmentText", e.attachment_text);
  w.field("attachmentExts", e.attachment_exts);
  w.field("cachedAt", e.cached_at);
}

}  // namespace zelvo::engine::cache
