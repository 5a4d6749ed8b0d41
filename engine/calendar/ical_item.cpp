#include "engine/calendar/ical_item.h"

#include "engine/utils/text_case.h"

namespace zelvo::engine::calendar {

Json split_categories(std::string_view text) {
  Json list = Json::array();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(',', start);
    std::string_view part = utils::trim(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!part.empty()) list.push_back(std::string(part));
    if (end == std::string_view::npos) break;
    start = end + 1;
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
    if (!out.empty()) out += ',';
    out += *t;
  }
  return out;
}

}  // namespace zelvo::engine::calendar
