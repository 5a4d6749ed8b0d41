// The walk over a message's MIME elements (type, subtype, partID, the part's text): bodies,
// attachments, attached messages and the S/MIME findings, shared by every reader of messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::email {

struct SmimeFindings {
  bool is_signed = false;
  bool encrypted = false;
  std::string signer_email;
  std::string signer_name;
  std::string x509_base64;
  std::string digest_algorithm;
};

struct MessageParts {
  std::optional<std::string> text_body;
  std::optional<std::string> html_body;
  Json attachments = Json::array();
  SmimeFindings smime;
  std::optional<Json> sync_request;
  std::optional<Json> icalendar_request;
  bool has_mixed = false;
};

// Walks the MIME elements under `message` (an EMail element) depth first.
MessageParts walk_message(const Element& message);

// "type/subtype" of a MIME element, lower-cased; "application/octet-stream" when absent.
std::string mime_type_of(const Element& part);

// The attachment's file name: the disposition file name, else a `filename` or `name` attribute.
std::string part_filename(const Element& part);

// The formatted address headers of an EMail element: "<realName> <<address>>" per element when it
// has a realName, else the address; several elements joined by ", ".
std::vector<std::string> header_addresses(const Element& message, std::string_view header);
std::string header_text(const Element& message, std::string_view header);

}  // namespace zelvo::engine::email
