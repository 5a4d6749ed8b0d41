/*
 * Turns parsed answer elements into JSON and plain values for the answer readers. A reader gets
 * the element list through read_answer, picks elements with first_of, find_in or all_in, and reads
 * them with the field helpers or record_of. The picking functions hand out references and pointers
 * and copy no elements, so the answer must outlive them. Absent fields end as zero, false or a
 * default chosen by the caller, not as errors.
 */
#include "engine/processors/reader_helpers.h"

#include "engine/sharing/rights.h"
#include "engine/utils/reader.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::processors {
namespace {

void collect(const Element& e, std::string_view tag, std::vector<const Element*>& out) {
  if (e.tag == tag) {
    out.push_back(&e);
    // Stopping at a hit keeps a nested element of the same tag from being listed a second time
    // beside its parent.
    return;
  }
  for (const Element& c : e.children) collect(c, tag, out);
}

}  // namespace

std::string read_answer(std::string_view input, Json (*read)(const Answer&)) {
  return read_elements_input(input, [read](const Answer& a) -> Result<Json> { return read(a); });
}

std::string first_record(std::string_view input) {
  return read_answer(input, [](const Answer& a) { return record_of(first_of(a)); });
}

const Element& first_of(const std::vector<Element>& answer) {
  // Static, so the returned reference stays valid after the call when the answer is empty.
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
    // Attributes win over children of the same name, and the first of several equal children wins:
    // two children "a" with texts 1 and 2 give "1". Children that have children of their own are
    // left out.
    if (c.children.empty() && !j.contains(c.tag)) j[c.tag] = c.text_or_empty();
  }
  // Set last, so the element's own text replaces an attribute or field named "value".
  if (e.text && e.children.empty()) j["value"] = *e.text;
  return j;
}

std::optional<std::string> first_field(const Element& e,
                                       std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    // Presence decides, not content: an empty field ends the search, and later names are not
    // tried.
    if (auto v = e.field(n)) return v;
  }
  return std::nullopt;
}

std::int64_t number_field(const Element& e, std::initializer_list<std::string_view> names) {
  auto v = first_field(e, names);
  if (!v) return 0;
  auto n = parse_number(utils::trim(*v));
  // The bound lies below 2^53 (about 9.007e15), so the cast cannot overflow and whole numbers stay
  // exact in a double. Anything beyond it counts as 0.
  if (!n || *n > 9e15 || *n < -9e15) return 0;
  return static_cast<std::int64_t>(*n);
}

bool yes_value(std::string_view value) {
  const std::string l = utils::ascii_lower(utils::trim(value));
  return l == "yes" || l == "true" || l == "1" || l == "on";
}

bool yes_field(const Element& e, std::initializer_list<std::string_view> names, bool absent) {
  const auto v = first_field(e, names);
  // `absent` applies only when no name is found. A present value such as "maybe" gives false even
  // when `absent` is true.
  return v ? yes_value(*v) : absent;
}

Json value_of(const Element& e) {
  return e.children.empty() ? Json(e.text_or_empty()) : record_of(e);
}

Json names_of(const std::vector<const Element*>& elements, std::string_view attr) {
  Json list = Json::array();
  for (const Element* e : elements) {
    std::string name = e->attr_or(attr, e->text_or_empty());
    if (!name.empty()) list.push_back(name);
  }
  return list;
}

std::vector<const Element*> every_of(const Answer& answer) {
  std::vector<const Element*> out;
  for (const Element& e : answer) out.push_back(&e);
  return out;
}

std::string content_of(const Element& e) {
  const Element* b = e.find("base64");
  return b ? b->text_or_empty() : e.text_or_empty();
}

Json acl_entry(const std::string& name, const std::string& rights) {
  Json j = Json::object();
  j["name"] = name;
  j["rights"] = rights;
  j["displayRights"] = sharing::format_rights(rights);
  return j;
}

}  // namespace zelvo::engine::processors
