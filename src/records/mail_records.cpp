/*
 * Converts mail records to and from JSON. For reading, a read_value() overload passes the record's
 * field table to read_record(); writing builds the objects by hand, so a key changed in a table
 * has to be changed in its writer too. The writers templated on the JSON type serve two ends:
 * ordered_json for stored text, nlohmann::json for values. Attachments and inner emails contain
 * one another, and mailboxes contain mailboxes, so their writers recurse. Address lists are
 * normally written straight as text, with a JSON value as the fallback.
 */
#include "records/mail_records.h"

#include <array>

#include "base/hex.h"
#include "base/utf8.h"
#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using K = FieldKind;

// The array's size is written out, so a new row needs the number raised as well; with too small a
// number the table does not compile.
constexpr std::array<Field<Address>, 2> kAddressFields = {
    field<&Address::name>("name", K::required),
    field<&Address::email>("email", K::required),
};

constexpr std::array<Field<InnerEmail>, 8> kInnerEmailFields = {
    field<&InnerEmail::subject>("subject", K::required),
    field<&InnerEmail::from>("from", K::required),
    field<&InnerEmail::to>("to", K::required),
    field<&InnerEmail::cc>("cc", K::required),
    field<&InnerEmail::date>("date", K::required),
    field<&InnerEmail::html_body>("html_body", K::required),
    field<&InnerEmail::text_body>("text_body", K::required),
    field<&InnerEmail::attachments>("attachments", K::required),
};

// The three keys not marked required are the ones attachment_object() leaves out when there is
// nothing to say. Making one of them required would refuse text written by this program.
constexpr std::array<Field<AttachmentInfo>, 7> kAttachmentInfoFields = {
    field<&AttachmentInfo::id>("id", K::required),
    field<&AttachmentInfo::filename>("filename", K::required),
    field<&AttachmentInfo::content_type>("content_type", K::required),
    field<&AttachmentInfo::size>("size", K::required),
    field<&AttachmentInfo::content_id>("content_id", K::optional),
    field<&AttachmentInfo::is_inline>("inline", K::defaulted),
    field<&AttachmentInfo::inner_email>("inner_email", K::optional),
};

constexpr std::array<Field<AttachmentData>, 3> kAttachmentDataFields = {
    field<&AttachmentData::filename>("filename", K::required),
    field<&AttachmentData::content_type>("content_type", K::required),
    field<&AttachmentData::data_base64>("data_base64", K::required),
};

constexpr std::array<Field<SendRequest>, 13> kSendRequestFields = {
    field<&SendRequest::from>("from", K::required),
    field<&SendRequest::to>("to", K::required),
    field<&SendRequest::cc>("cc", K::required),
    field<&SendRequest::bcc>("bcc", K::required),
    field<&SendRequest::subject>("subject", K::required),
    field<&SendRequest::text_body>("text_body", K::required),
    field<&SendRequest::html_body>("html_body", K::required),
    field<&SendRequest::attachments>("attachments", K::defaulted),
    field<&SendRequest::in_reply_to>("in_reply_to", K::optional),
    field<&SendRequest::references>("references", K::optional),
    field<&SendRequest::save_to_sent>("save_to_sent", K::required),
    field<&SendRequest::sign_message>("sign_message", K::defaulted),
    field<&SendRequest::encrypt_message>("encrypt_message", K::defaulted),
};

// The order of the assignments matters for ordered_json, whose text has the keys in that order;
// nlohmann::json sorts them.
template <class Json>
Json address_object(const Address& a) {
  Json j = Json::object();
  j["name"] = a.name;
  j["email"] = a.email;
  return j;
}

template <class Json>
Json address_array(const std::vector<Address>& list) {
  Json j = Json::array();
  for (const auto& a : list) j.push_back(address_object<Json>(a));
  return j;
}

// Declared ahead because the three templates call each other in a circle: a list writes its
// attachments, an attachment its inner email, and that email its own list. The recursion ends at
// an attachment without an inner email or at an empty list.
template <class Json>
Json attachment_array(const std::vector<AttachmentInfo>& list);

template <class Json>
Json inner_email_object(const InnerEmail& e) {
  Json j = Json::object();
  j["subject"] = e.subject;
  j["from"] = e.from;
  j["to"] = e.to;
  j["cc"] = e.cc;
  j["date"] = e.date;
  j["html_body"] = e.html_body;
  j["text_body"] = e.text_body;
  j["attachments"] = attachment_array<Json>(e.attachments);
  return j;
}

template <class Json>
Json attachment_object(const AttachmentInfo& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["filename"] = a.filename;
  j["content_type"] = a.content_type;
  j["size"] = a.size;
  // An absent value leaves its key out instead of writing null, and a missing `inline` stands for
  // false.
  if (a.content_id) j["content_id"] = *a.content_id;
  if (a.is_inline) j["inline"] = true;
  if (a.inner_email) j["inner_email"] = inner_email_object<Json>(*a.inner_email);
  return j;
}

template <class Json>
Json attachment_array(const std::vector<AttachmentInfo>& list) {
  Json j = Json::array();
  for (const auto& a : list) j.push_back(attachment_object<Json>(a));
  return j;
}

nlohmann::json summary_object(const MessageSummary& s) {
  nlohmann::json j = nlohmann::json::object();
  j["uid"] = s.uid;
  j["mailbox"] = s.mailbox;
  j["subject"] = s.subject;
  j["from"] = address_array<nlohmann::json>(s.from);
  j["to"] = address_array<nlohmann::json>(s.to);
  j["cc"] = address_array<nlohmann::json>(s.cc);
  j["date"] = s.date;
  j["flags"] = s.flags;
  j["size"] = s.size;
  j["has_attachments"] = s.has_attachments;
  j["preview"] = s.preview;
  return j;
}

nlohmann::json mailbox_object(const MailboxInfo& m) {
  nlohmann::json j = nlohmann::json::object();
  j["path"] = m.path;
  j["name"] = m.name;
  j["mailbox_type"] = m.mailbox_type;
  j["total"] = m.total;
  j["unseen"] = m.unseen;
  // Recurses through the public function for the whole subtree; a mailbox without children gets an
  // empty array, so the key is present either way.
  j["children"] = mailbox_info_to_value(m.children);
  j["attributes"] = m.attributes;
  return j;
}

}  // namespace

ReadStatus read_value(Deserializer& d, Address& out) {
  return read_record<Address>(d, "Address", kAddressFields, out);
}

ReadStatus read_value(Deserializer& d, InnerEmail& out) {
  return read_record<InnerEmail>(d, "InnerEmail", kInnerEmailFields, out);
}

ReadStatus read_value(Deserializer& d, AttachmentInfo& out) {
  return read_record<AttachmentInfo>(d, "AttachmentInfo", kAttachmentInfoFields, out);
}

ReadStatus read_value(Deserializer& d, AttachmentData& out) {
  return read_record<AttachmentData>(d, "AttachmentData", kAttachmentDataFields, out);
}

ReadStatus read_value(Deserializer& d, SendRequest& out) {
  return read_record<SendRequest>(d, "SendRequest", kSendRequestFields, out);
}

Result<std::vector<Address>> address_list_from_json(std::string_view text) {
  return from_json_text<std::vector<Address>>(text);
}

namespace {

// Appends a text as a JSON string, escaped as dump_compact escapes it: the two-character escapes,
// the other control characters as \u00xx, everything else as it is. False, with part of it
// appended, when the text is not valid UTF-8.
bool append_json_string(std::string& out, std::string_view text) {
  out += '"';
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < text.size();) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x80) {
      // Called for its check and to move `i` past the sequence; the bytes stay in the current run
      // and are copied with it later.
      if (!base::read_utf8(text, i)) return false;
      continue;
    }
    if (ch >= 0x20 && ch != '"' && ch != '\\') {
      ++i;
      continue;
    }
    // For `a"b` the run `a` is copied at the quotation mark, `plain` moves to the `b`, the escape
    // is added, and the `b` follows after the loop.
    out.append(text, plain, i - plain);
    plain = ++i;
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += base::hex_lower(text.substr(i - 1, 1));
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
  return true;
}

}  // namespace

std::string address_list_to_json(const std::vector<Address>& list) {
  // Written for every header a listing stores, so built as text rather than through a JSON
  // value; texts that are not valid UTF-8 take the general way, which replaces their bad bytes.
  size_t size = 2;
  // An entry's fixed text, `{"name":"","email":""}` with a comma, takes 23 bytes, so 24 covers it.
  // Escapes can make the result longer than the estimate; the string then grows as usual.
  for (const auto& a : list) size += a.name.size() + a.email.size() + 24;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    bool valid = append_json_string(out, list[i].name);
    out += ",\"email\":";
    valid = valid && append_json_string(out, list[i].email);
    // One bad text discards what has been built so far, entries already written included, and the
    // whole list is written again. ordered_json keeps `name` before `email`, so both ways give the
    // same layout.
    if (!valid) return dump_compact(address_array<nlohmann::ordered_json>(list));
    out += '}';
  }
  out += ']';
  return out;
}

nlohmann::json address_to_value(const Address& address) {
  return address_object<nlohmann::json>(address);
}

nlohmann::json message_summaries_to_value(const std::vector<MessageSummary>& list) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& s : list) j.push_back(summary_object(s));
  return j;
}

nlohmann::json mailbox_info_to_value(const std::vector<MailboxInfo>& list) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& m : list) j.push_back(mailbox_object(m));
  return j;
}

nlohmann::json message_detail_to_value(const MessageDetail& d) {
  nlohmann::json j = nlohmann::json::object();
  j["uid"] = d.uid;
  j["mailbox"] = d.mailbox;
  j["subject"] = d.subject;
  j["from"] = address_array<nlohmann::json>(d.from);
  j["to"] = address_array<nlohmann::json>(d.to);
  j["cc"] = address_array<nlohmann::json>(d.cc);
  j["bcc"] = address_array<nlohmann::json>(d.bcc);
  j["date"] = d.date;
  j["flags"] = d.flags;
  j["text_body"] = d.text_body;
  j["html_body"] = d.html_body;
  j["attachments"] = attachment_infos_to_value(d.attachments);
  nlohmann::json headers = nlohmann::json::array();
  // A header becomes a two-element array rather than a key of an object, which keeps the order of
  // the headers and those whose name occurs more than once.
  for (const auto& [name, value] : d.headers)
    headers.push_back(nlohmann::json::array({name, value}));
  j["headers"] = std::move(headers);
  return j;
}

Result<std::vector<AttachmentInfo>> attachment_infos_from_json(std::string_view text) {
  return from_json_text<std::vector<AttachmentInfo>>(text);
}

// Uses ordered_json, so the text has the keys in the order attachment_object() assigns them;
// attachment_infos_to_value() runs the same templates but gives sorted keys.
std::string attachment_infos_to_json(const std::vector<AttachmentInfo>& list) {
  return dump_compact(attachment_array<nlohmann::ordered_json>(list));
}

nlohmann::json attachment_infos_to_value(const std::vector<AttachmentInfo>& list) {
  return attachment_array<nlohmann::json>(list);
}

Result<SendRequest> send_request_from_value(const nlohmann::json& value) {
  return from_json_value<SendRequest>(value);
}

}  // namespace zelvo::records
