#include "engine/cache/email_index.h"

#include "engine/email/addresses.h"
#include "engine/email/flags.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::cache {
namespace {

template <class J>
std::vector<std::string> text_list(const J* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  if (value->is_array()) {
    for (const auto& v : *value) {
      if (auto t = text_of(&v)) out.push_back(*t);
    }
  } else if (value->is_string()) {
    out = email::split_flags(value->template get_ref<const std::string&>());
  }
  return out;
}

bool content_type_is(std::string_view content_type, std::string_view type) {
  return utils::istarts_with_ascii(utils::trim(content_type), type);
}

}  // namespace

std::string priority_of(std::string_view pty) {
  const std::string p = utils::ascii_lower(utils::trim(pty));
  if (p == "1" || p == "2" || p == "high") return "high";
  if (p == "4" || p == "5" || p == "low") return "low";
  return "normal";
}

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
    e.recipients_lower += '\n';
    e.recipients_lower += utils::to_lower(e.cc);
  }
  e.body_lower = utils::to_lower(e.body_text);
  e.attachment_lower = utils::to_lower(e.attachment_text);
}

std::optional<EmailIndex> index_from_element(const Element& el, std::string_view folder,
                                             std::string_view user, std::int64_t now) {
  const std::string* uid = el.attr("UID");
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

template <class J>
Result<EmailIndex> index_from_json(const J& v, std::string_view folder, std::string_view user) {
  if (!v.is_object()) {
    return err("invalid type: expected a message record, found " + std::string(v.type_name()));
  }
  EmailIndex e;
  e.uid = text_or(member(v, "uid"));
  e.folder = folder.empty() ? text_or(member(v, "folder")) : std::string(folder);
  e.id = e.folder + ":" + e.uid;
  e.username = text_or(member(v, "username"), user);
  e.from = text_or(member(v, "from"));
  e.from_email = text_or(member(v, "fromEmail"), email::address_of(e.from));
  e.to = text_or(member(v, "to"));
  if (const J* list = member(v, "toEmails"); list && list->is_array()) {
    e.to_emails = text_list(list);
  } else {
    e.to_emails = email::addresses_of_list(e.to);
  }
  e.cc = text_or(member(v, "cc"));
  if (const J* list = member(v, "ccEmails"); list && list->is_array()) {
    e.cc_emails = text_list(list);
  } else {
    e.cc_emails = email::addresses_of_list(e.cc);
  }
  e.reply_to = text_or(member(v, "replyTo"));
  e.subject = text_or(member(v, "subject"));
  const J* date = member(v, "date");
  const std::string date_str = text_or(member(v, "dateStr"));
  if (date && date->is_number()) {
    e.date = integer_of(date).value_or(0);
  } else if (auto ms = utils::parse_any_date(date ? text_or(date) : date_str)) {
    e.date = *ms;
  } else if (auto ms2 = utils::parse_any_date(date_str)) {
    e.date = *ms2;
  }
  if (!date_str.empty()) {
    e.date_str = date_str;
  } else if (date && date->is_string()) {
    e.date_str = date->template get<std::string>();
  } else if (e.date != 0) {
    e.date_str = utils::iso_text(utils::from_epoch_ms(e.date));
  }
  e.size = integer_of(member(v, "size")).value_or(0);
  e.priority = text_or(member(v, "priority"), "normal");
  e.color = text_or(member(v, "color"));
  e.content_type = text_or(member(v, "contentType"));
  e.message_id = text_or(member(v, "messageId"));
  e.references = text_or(member(v, "references"));
  e.is_calendar_event = bool_of(member(v, "isCalendarEvent"))
                            .value_or(content_type_is(e.content_type, "text/calendar"));
  e.is_signed =
      bool_of(member(v, "isSigned")).value_or(content_type_is(e.content_type, "multipart/signed"));
  apply_flags(e, text_list(member(v, "flags")));
  // Explicit booleans of the record win over what the flags say.
  e.read = bool_of(member(v, "read")).value_or(e.read);
  e.flagged = bool_of(member(v, "flagged")).value_or(e.flagged);
  e.answered = bool_of(member(v, "answered")).value_or(e.answered);
  e.forwarded = bool_of(member(v, "forwarded")).value_or(e.forwarded);
  e.draft = bool_of(member(v, "draft")).value_or(e.draft);
  e.junk = bool_of(member(v, "junk")).value_or(e.junk);
  e.deleted = bool_of(member(v, "deleted")).value_or(e.deleted);
  e.has_attachment = bool_of(member(v, "hasAttachment")).value_or(e.has_attachment);
  if (const J* labels = member(v, "labels"); labels && labels->is_array()) {
    e.labels = text_list(labels);
  }
  e.body_text = text_or(member(v, "bodyText"));
  e.body_indexed = bool_of(member(v, "bodyIndexed")).value_or(false);
  e.attachment_text = text_or(member(v, "attachmentText"));
  e.attachment_exts = text_list(member(v, "attachmentExts"));
  e.cached_at = integer_of(member(v, "cachedAt")).value_or(0);
  refresh_search_fields(e);
  return e;
}

template Result<EmailIndex> index_from_json<Json>(const Json&, std::string_view, std::string_view);
template Result<EmailIndex> index_from_json<MapJson>(const MapJson&, std::string_view,
                                                     std::string_view);

Json index_to_json(const EmailIndex& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["folder"] = e.folder;
  j["uid"] = e.uid;
  j["username"] = e.username;
  j["from"] = e.from;
  j["fromEmail"] = e.from_email;
  j["to"] = e.to;
  j["toEmails"] = e.to_emails;
  j["cc"] = e.cc;
  j["ccEmails"] = e.cc_emails;
  j["replyTo"] = e.reply_to;
  j["subject"] = e.subject;
  j["subjectLower"] = e.subject_lower;
  j["date"] = e.date;
  j["dateStr"] = e.date_str;
  j["size"] = e.size;
  j["flags"] = e.flags;
  j["read"] = e.read;
  j["flagged"] = e.flagged;
  j["answered"] = e.answered;
  j["forwarded"] = e.forwarded;
  j["draft"] = e.draft;
  j["junk"] = e.junk;
  j["deleted"] = e.deleted;
  j["labels"] = e.labels;
  j["priority"] = e.priority;
  j["color"] = e.color;
  j["hasAttachment"] = e.has_attachment;
  j["messageId"] = e.message_id;
  j["references"] = e.references;
  j["contentType"] = e.content_type;
  j["isCalendarEvent"] = e.is_calendar_event;
  j["isSigned"] = e.is_signed;
  j["bodyText"] = e.body_text;
  j["bodyIndexed"] = e.body_indexed;
  j["attachmentText"] = e.attachment_text;
  j["attachmentExts"] = e.attachment_exts;
  j["cachedAt"] = e.cached_at;
  return j;
}

}  // namespace zelvo::engine::cache
