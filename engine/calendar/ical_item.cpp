/*
 * Converts categories between comma-separated text and a JSON list, without escaping, so a
 * category containing a comma comes back as two.
 */
#include "engine/calendar/ical_item.h"

#include "engine/utils/text_case.h"

namespace zelvo::engine::calendar {

Json split_categories(std::string_view text) {
  Json list = Json::array();
  for (std::string_view part : utils::split(text, ',')) {
    part = utils::trim(part);
    if (!part.empty()) list.push_back(std::string(part));
  }
  return list;
}

std::string join_categories(const Json* value) {
  if (value == nullptr) return "";
  if (!value->is_array()) return text_or(value);
  std::string out;
  for (const auto& c : *value) {
    auto t = text_of(&c);
    if (!t || t->empty()) continue;
    // Checking the output rather than the position keeps skipped entries from leaving stray
    // commas.
    if (!out.empty()) out += ',';
    out += *t;
  }
  return out;
}

}  // namespace zelvo::engine::calendar
