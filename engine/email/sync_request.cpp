/*
 * Reads the title, request and params of a sharing mail from a MIME part, and gives nothing when
 * params is blank.
 */
#include "engine/email/sync_request.h"

#include "engine/utils/text_case.h"
#include "engine/utils/xml_scan.h"

namespace zelvo::engine::email {

std::optional<Json> sync_request_of(const Element& part) {
  std::string title, request, params;
  if (const Element* node = part.find("syncRequest")) {
    title = node->field_or("title");
    request = node->field_or("request");
    params = node->field_or("params");
  } else if (part.text) {
    const std::string& xml = *part.text;
    title = utils::xml_element_text(xml, "title").value_or("");
    request = utils::xml_element_text(xml, "request").value_or("");
    params = utils::xml_element_text(xml, "params").value_or("");
  }
  if (utils::trim(params).empty()) return std::nullopt;
  Json j = Json::object();
  j["title"] = title;
  j["request"] = request;
  j["params"] = params;
  return j;
}

}  // namespace zelvo::engine::email
