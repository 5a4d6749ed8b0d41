/*
 * Turns the answer to a folder read into the single JSON record the page shows. It first finds the
 * message and the element around it, then takes bodies, attachments and signature data from
 * walk_message and the addresses and texts from the header readers. Size and flags come from the
 * surrounding element when it has them, else from the message. There is no error path: an answer
 * without a message still gives a record, built from an empty element.
 */
#include "engine/email/full_message.h"

#include "engine/email/flags.h"
#include "engine/email/mime_parts.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

const Element* find_in(const std::vector<Element>& answer, std::string_view tag) {
  for (const Element& e : answer) {
    if (const Element* hit = e.find(tag)) return hit;
  }
  return nullptr;
}

}  // namespace

Json full_message(const std::vector<Element>& answer, std::string_view folder,
                  std::string_view uid) {
  const Element* holder = find_in(answer, "folderMessage");
  // Once a folderMessage is found, only its direct EMail child counts; the rest of the answer is
  // not searched.
  const Element* message = holder ? holder->child("EMail") : find_in(answer, "EMail");
  // Declared out here because message may point to it until the function returns.
  Element empty;
  if (message == nullptr) message = &empty;
  // Without a surrounding element the size and flags are looked up on the message itself.
  if (holder == nullptr) holder = message;

  const MessageParts parts = walk_message(*message);
  const auto from = header_addresses(*message, "From");
  const auto to = header_addresses(*message, "To");
  const auto cc = header_addresses(*message, "Cc");
  const auto bcc = header_addresses(*message, "Bcc");
  std::string subject = header_text(*message, "Subject");
  // The replacement reaches only the record's subject; headers.Subject keeps the text as received.
  if (utils::trim(subject).empty()) subject = "(No Subject)";
  const std::string raw_date = header_text(*message, "Date");
  std::string date = raw_date;
  // Only a compact date is rewritten. A "-" or "," marks a date already in another form, which
  // stays as it is even if the parser accepts it; headers.Date holds the raw text in both cases.
  if (auto d = utils::parse_compact(raw_date);
      d && raw_date.find('-') == std::string::npos && raw_date.find(',') == std::string::npos) {
    date = utils::iso_text(*d);
  }
  std::string size_text = holder->field_or("SIZE", message->attr_or("estimatedSize"));
  const auto flags =
      resolve_flags(split_flags(holder->field_or("FLAGS", message->field_or("FLAGS"))));
  // The empty content type limits has_attachment to its flag tests, as has_mixed already covers
  // multipart/mixed.
  bool attachment = parts.has_mixed || has_attachment("", flags);
  for (const auto& a : parts.attachments) {
    // Only the disposition "attachment" counts, so a message whose parts are all inline does not
    // get the mark from this loop.
    attachment = attachment || a.value("disposition", "") == "attachment";
  }

  Json j = Json::object();
  j["uid"] = std::string(uid);
  j["folder"] = std::string(folder);
  j["from"] = join(from);
  j["to"] = join(to);
  // cc, bcc and their lists are left out when empty, while to, toList and the entries in headers
  // are always present.
  if (!cc.empty()) j["cc"] = join(cc);
  if (!bcc.empty()) j["bcc"] = join(bcc);
  j["toList"] = to;
  if (!cc.empty()) j["ccList"] = cc;
  if (!bcc.empty()) j["bccList"] = bcc;
  j["subject"] = subject;
  j["date"] = date;
  j["size"] = parse_integer(utils::trim(size_text)).value_or(0);
  j["flags"] = flags;
  j["hasAttachment"] = attachment;
  j["read"] = has_flag(flags, "Seen");
  j["flagged"] = has_flag(flags, "Flagged");
  j["htmlBody"] = parts.html_body.value_or("");
  j["textBody"] = parts.text_body.value_or("");
  j["attachments"] = parts.attachments;
  Json headers = Json::object();
  headers["From"] = join(from);
  headers["To"] = join(to);
  headers["Cc"] = join(cc);
  headers["Bcc"] = join(bcc);
  // Reply-To holds addresses, so it is read and joined like From; the others are copied as plain
  // header text.
  for (const char* h : {"Reply-To", "Date", "Subject", "Message-ID", "References", "In-Reply-To"}) {
    headers[h] = std::string_view(h) == "Reply-To" ? join(header_addresses(*message, h))
                                                   : header_text(*message, h);
  }
  j["headers"] = std::move(headers);
  j["messageId"] = header_text(*message, "Message-ID");
  j["references"] = header_text(*message, "References");
  j["signed"] = parts.smime.is_signed;
  j["encrypted"] = parts.smime.encrypted;
  j["signerEmail"] = parts.smime.signer_email;
  j["signerName"] = parts.smime.signer_name;
  j["x509Base64"] = parts.smime.x509_base64;
  j["digestAlgorithm"] = parts.smime.digest_algorithm;
  // These two keys exist only when the message carries such a request, so their presence is the
  // signal.
  if (parts.sync_request) j["syncRequest"] = *parts.sync_request;
  if (parts.icalendar_request) j["iCalendarRequest"] = *parts.icalendar_request;
  return j;
}

}  // namespace zelvo::engine::email
