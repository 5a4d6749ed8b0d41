/*
 * Builds the JSON summary of one message from a folder report element. Texts are copied with
 * fallbacks for a blank subject or an unreadable date, and the read, flagged and attachment values
 * are derived from the resolved flags.
 */
#include "engine/email/summary.h"

#include "engine/email/flags.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

// The header text is not split: "a@x, b@x" stays one entry, and an empty text gives an empty list.
Json single_list(const std::string& text) {
  Json list = Json::array();
  if (!text.empty()) list.push_back(text);
  return list;
}

}  // namespace

std::optional<Json> summary_from_element(const Element& el, std::string_view folder) {
  const std::string* uid = el.attr("UID");
  if (uid == nullptr || uid->empty()) return std::nullopt;
  const std::string to = el.field_or("E-To");
  // Kept optional so that a missing header leaves out both the field and its list, while an empty
  // one still writes them.
  const auto cc = el.field("E-Cc");
  const auto bcc = el.field("E-Bcc");
  std::string subject = el.field_or("Subject");
  if (utils::trim(subject).empty()) subject = "(No Subject)";
  const std::string internal = el.field_or("INTERNALDATE");
  const auto parsed_date = utils::parse_compact(internal);
  const auto all_flags = split_flags(el.field_or("FLAGS"));
  const auto flags = resolve_flags(all_flags);

  Json j = Json::object();
  j["uid"] = *uid;
  j["folder"] = std::string(folder);
  j["from"] = el.field_or("E-From");
  j["to"] = to;
  if (cc) j["cc"] = *cc;
  if (bcc) j["bcc"] = *bcc;
  j["toList"] = single_list(to);
  if (cc) j["ccList"] = single_list(*cc);
  if (bcc) j["bccList"] = single_list(*bcc);
  j["subject"] = subject;
  // A date that does not parse is passed on as it came.
  j["date"] = parsed_date ? utils::iso_text(*parsed_date) : internal;
  j["size"] = parse_integer(utils::trim(el.field_or("SIZE"))).value_or(0);
  j["flags"] = flags;
  j["hasAttachment"] = has_attachment(el.field_or("Content-Type"), flags);
  j["read"] = has_flag(flags, "Seen");
  j["flagged"] = has_flag(flags, "Flagged");
  return j;
}

}  // namespace zelvo::engine::email
