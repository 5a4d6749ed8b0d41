#include "engine/processors/reader_helpers.h"

#include "engine/utils/text_case.h"

namespace zelvo::engine::processors {
namespace {

void collect(const Element& e, std::string_view tag, std::vector<const Element*>& out) {
  if (e.tag == tag) {
    out.push_back(&e);
    return;
  }
  for (const Element& c : e.children) collect(c, tag, out);
}

}  // namespace

const Element& first_of(const std::vector<Element>& answer) {
  static const Element kEmpty;
  return answer.empty() ? kEmpty : answer.front();
}

const Element* find_in(const std::vector<Element>& answer, std::string_view tag) {
  for (const Element& e : answer) {
    if (const Element* hit = e.find(tag)) return hit;
  }
  return nullptr;
}

std::vector<const Element*> all_in(const std::vector<Element>& answer, std::string_view tag) {
  std::vector<const Element*> out;
  for (const Element& e : answer) collect(e, tag, out);
  return out;
}

Json record_of(const Element& e) {
  Json j = Json::object();
  for (const auto& [k, v] : e.attrs) {
    if (k == "id") continue;
    j[k] = v;
  }
  for (const Element& c : e.children) {
    if (c.children.empty() && !j.contains(c.tag)) j[c.tag] = c.text_or_empty();
  }
  if (e.text && e.children.empty()) j["value"] = *e.text;
  return j;
}

std::optional<std::string> first_field(const Element& e,
                                       std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (auto v = e.field(n)) return v;
  }
  return std::nullopt;
}

std::int64_t number_field(const Element& e, std::initializer_list<std::string_view> names) {
  auto v = first_field(e, names);
  if (!v) return 0;
  auto n = parse_number(utils::trim(*v));
  if (!n || *n > 9e15 || *n < -9e15) return 0;
  return static_cast<std::int64_t>(*n);
}

bool yes_value(std::string_view value) {
  const std::string l = utils::ascii_lower(utils::trim(value));
  return l == "yes" || l == "true" || l == "1" || l == "on";
}

}  // namespace zelvo::engine::processors
