/*
 * Sorts the parts of a message into bodies, attachments, signature findings and embedded requests.
 * walk_message runs one Walker over the top-level parts, and the Walker descends into multiparts
 * while filling a single shared MessageParts. An attached message is not merged into the outer
 * one: inner_email calls walk_message again on it and the result is nested in the attachment
 * entry. The certificate is read last, because it only fills signer details that the walk left
 * empty.
 */
#include "engine/email/mime_parts.h"

#include "engine/email/icalendar_request.h"
#include "engine/email/sync_request.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

// The comparison is exact, so callers pass a subtype already lower-cased by attr_lower.
bool is_smime_part(std::string_view subtype) {
  return subtype == "x-pkcs7-signature" || subtype == "pkcs7-signature" ||
         subtype == "x-pkcs7-mime" || subtype == "pkcs7-mime";
}

// A missing attribute and an empty one both give an empty string.
std::string attr_lower(const Element& e, std::string_view name) {
  const std::string* v = e.attr_icase(name);
  return v ? utils::ascii_lower(utils::trim(*v)) : std::string();
}

// Values from this node overwrite earlier ones, except that `subject` and `realName` are used only
// while no address or name is known.
void read_smime_node(const Element& node, SmimeFindings& s) {
  s.is_signed = true;
  if (const std::string* d = node.attr_icase("digester")) s.digest_algorithm = *d;
  if (const std::string* e = node.attr_icase("email")) s.signer_email = *e;
  if (const std::string* e = node.attr_icase("subject")) {
    if (s.signer_email.empty()) s.signer_email = *e;
  }
  if (const std::string* n = node.attr_icase("CN")) s.signer_name = *n;
  if (const std::string* n = node.attr_icase("realName")) {
    if (s.signer_name.empty()) s.signer_name = *n;
  }
}

// Must run after the walk: signer address and name are taken from the certificate only when the
// signature nodes gave none. The certificate text itself comes from a base64 element if there is
// one, else from the x509 element.
void read_certificate(const Element& root, SmimeFindings& s) {
  const Element* cert = root.find_icase("x509");
  if (cert == nullptr) return;
  if (const Element* b = cert->find_icase("base64")) {
    s.x509_base64 = b->text_or_empty();
  } else {
    s.x509_base64 = cert->text_or_empty();
  }
  if (s.signer_email.empty()) {
    if (const std::string* e = cert->attr_icase("email"))
      s.signer_email = *e;
    else if (const std::string* e2 = cert->attr_icase("subject"))
      s.signer_email = *e2;
  }
  if (s.signer_name.empty()) {
    if (const std::string* n = cert->attr_icase("CN")) s.signer_name = *n;
  }
}

// Declared ahead because Walker and inner_email call each other: an attached message is walked by
// a new Walker, which may meet further attached messages.
Json inner_email(const Element& part);

// Holds a reference to the result, so the MessageParts must outlive the Walker. One Walker serves
// one message, and its element count covers that message alone.
class Walker {
 public:
  explicit Walker(MessageParts& out) : out_(out) {}

  void walk(const Element& part, const Element* parent) {
    // Parts after the first 100000 are ignored without an error; what was collected before stays
    // in the result.
    if (++visited_ > 100000) return;
    const std::string type = attr_lower(part, "type");
    const std::string subtype = attr_lower(part, "subtype");
    // Tested before the type checks, since this element is recognised by its tag and not by a MIME
    // type.
    if (part.tag == "SMIMESignature") {
      read_smime_node(part, out_.smime);
      return;
    }
    if (type == "multipart") {
      if (subtype == "mixed") out_.has_mixed = true;
      if (subtype == "signed") {
        out_.smime.is_signed = true;
        if (const std::string* micalg = part.attr_icase("micalg")) {
          // The algorithm named by the multipart is only a fallback. A SMIMESignature child is
          // visited later and replaces it if it has a digester.
          if (out_.smime.digest_algorithm.empty()) out_.smime.digest_algorithm = *micalg;
        }
      }
      for (const Element& c : part.children) {
        if (c.tag == "MIME" || c.tag == "SMIMESignature") walk(c, &part);
      }
      return;
    }
    if (type == "message" && subtype == "rfc822") {
      add_attached_message(part);
      return;
    }
    if (type == "application" && is_smime_part(subtype)) {
      // Of the four S/MIME subtypes only the two ending in "pkcs7-mime" contain "mime"; the
      // signature ones just mark the message as signed.
      if (subtype.find("mime") != std::string::npos)
        out_.smime.encrypted = true;
      else
        out_.smime.is_signed = true;
      return;
    }
    // A part that yields no request leaves the field empty, so a later part of this subtype is
    // tried as well.
    if (subtype == "zelvo+xml" && !out_.sync_request) out_.sync_request = sync_request_of(part);
    const std::string filename = part_filename(part);
    const std::string disposition = attr_lower(part, "disposition");
    const std::string* content_id = part.attr_icase("contentID");
    if (content_id == nullptr) content_id = part.attr_icase("Content-ID");
    // A file name, any disposition (even "inline") or a content id makes a text part an attachment
    // instead of a body.
    const bool named = !filename.empty() || !disposition.empty() || content_id != nullptr;
    // The first unnamed plain and html parts become the bodies. Further unnamed text parts end
    // here too and are not listed as attachments.
    if (type == "text" && !named) {
      if (subtype == "plain" && !out_.text_body) {
        out_.text_body = part.text_or_empty();
      } else if (subtype == "html" && !out_.html_body) {
        out_.html_body = part.text_or_empty();
      } else if (subtype == "calendar" && !out_.icalendar_request) {
        out_.icalendar_request = icalendar_request_of(part, parent);
      }
      return;
    }
    // A named calendar part counts twice: it can supply the invitation and is still listed as an
    // attachment below.
    if (type == "text" && subtype == "calendar" && !out_.icalendar_request) {
      out_.icalendar_request = icalendar_request_of(part, parent);
    }
    if (subtype == "zelvo+xml") return;
    add_attachment(part, filename, disposition, content_id);
  }

 private:
  void add_attachment(const Element& part, const std::string& filename,
                      const std::string& disposition, const std::string* content_id) {
    Json a = Json::object();
    a["partId"] = part.attr_or("partID");
    a["filename"] = filename;
    a["type"] = mime_type_of(part);
    a["size"] = parse_integer(utils::trim(part.attr_or("estimatedSize"))).value_or(0);
    if (content_id) a["contentID"] = *content_id;
    a["disposition"] = disposition.empty() ? "attachment" : disposition;
    out_.attachments.push_back(std::move(a));
  }

  void add_attached_message(const Element& part) {
    Json inner = inner_email(part);
    std::string filename = part_filename(part);
    // An attached message without a file name is named after its subject: "Offer" gives
    // "Offer.eml", an empty subject "message.eml".
    if (filename.empty()) {
      const std::string subject = inner["subject"].get<std::string>();
      filename = subject.empty() ? "message.eml" : subject + ".eml";
    }
    Json a = Json::object();
    a["partId"] = part.attr_or("partID");
    a["filename"] = filename;
    a["type"] = "message/rfc822";
    a["size"] = parse_integer(utils::trim(part.attr_or("estimatedSize"))).value_or(0);
    a["disposition"] =
        attr_lower(part, "disposition").empty() ? "attachment" : attr_lower(part, "disposition");
    a["innerEmail"] = std::move(inner);
    out_.attachments.push_back(std::move(a));
  }

  MessageParts& out_;
  int visited_ = 0;
};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// A date is rewritten as ISO text only if it parses as compact and contains neither "-" nor ",".
// Any other text, such as "Mon, 3 Feb", is returned unchanged.
std::string date_of(const Element& message) {
  const std::string raw = header_text(message, "Date");
  if (auto d = utils::parse_compact(raw)) {
    if (raw.find('-') == std::string::npos && raw.find(',') == std::string::npos) {
      return utils::iso_text(*d);
    }
  }
  return raw;
}

Json inner_email(const Element& part) {
  const Element* message = part.child("EMail");
  // Stands in for a missing EMail child, so the record always has all its fields. It is declared
  // at function level because `message` may point to it until the end.
  Element empty;
  if (message == nullptr) message = &empty;
  MessageParts parts = walk_message(*message);
  Json j = Json::object();
  std::string subject = header_text(*message, "Subject");
  j["subject"] = subject;
  j["from"] = join(header_addresses(*message, "From"));
  j["to"] = join(header_addresses(*message, "To"));
  j["date"] = date_of(*message);
  j["htmlBody"] = parts.html_body.value_or("");
  j["textBody"] = parts.text_body.value_or("");
  j["attachments"] = std::move(parts.attachments);
  return j;
}

}  // namespace

// Each half has its own default: type "text" without a subtype gives "text/octet-stream".
std::string mime_type_of(const Element& part) {
  std::string type = attr_lower(part, "type");
  std::string subtype = attr_lower(part, "subtype");
  if (type.empty()) type = "application";
  if (subtype.empty()) subtype = "octet-stream";
  return type + "/" + subtype;
}

std::string part_filename(const Element& part) {
  // The two attributes have equal rank: the first non-empty one in attribute order wins.
  for (const auto& [name, value] : part.attrs) {
    if (utils::iequals_ascii(name, "Disposition-filename") ||
        utils::iequals_ascii(name, "type-name")) {
      if (!value.empty()) return value;
    }
  }
  if (const std::string* f = part.attr("filename")) return *f;
  if (const std::string* n = part.attr("name")) return *n;
  return "";
}

MessageParts walk_message(const Element& message) {
  MessageParts out;
  Walker walker(out);
  for (const Element& c : message.children) {
    if (c.tag == "MIME" || c.tag == "SMIMESignature") walker.walk(c, &message);
  }
  read_certificate(message, out.smime);
  return out;
}

std::vector<std::string> header_addresses(const Element& message, std::string_view header) {
  std::vector<std::string> out;
  for (const Element* h : message.children_named(header)) {
    const std::string address = std::string(utils::trim(h->text_or_empty()));
    const std::string* real = h->attr("realName");
    if (real && !utils::trim(*real).empty()) {
      out.push_back(std::string(utils::trim(*real)) + " <" + address + ">");
    } else if (!address.empty()) {
      out.push_back(address);
    }
  }
  // The attribute of the same name is consulted only when no header element gave an address.
  if (out.empty()) {
    if (const std::string* a = message.attr(header); a && !a->empty()) out.push_back(*a);
  }
  return out;
}

std::string header_text(const Element& message, std::string_view header) {
  return message.field_or(header);
}

}  // namespace zelvo::engine::email
