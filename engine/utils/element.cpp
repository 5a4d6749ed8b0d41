/*
 * Turns JSON element objects into Element trees and back, and writes those trees as XML text.
 * Decoding is one recursive walk that carries a path and a depth, so the first wrong shape ends
 * the whole decode with an error naming its place. The lookups are linear scans that return the
 * first match, and the pointers they give point into the tree itself, so they last only until the
 * vector holding them changes. Tag names may be empty or malformed while the tree is held in
 * memory; names are checked in write_xml.
 */
#include "engine/utils/element.h"

#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine {
namespace {

constexpr int kMaxDepth = 200;

// The path in `where` grows with each step down, so a bad grandchild is reported as, for example,
// "element [2]._children[0]". The callers start at depth 0, so an element 200 steps below the root
// still decodes and one 201 steps below is refused, which bounds the recursion.
Result<Element> decode_at(const Json& value, const std::string& where, int depth) {
  if (depth > kMaxDepth) return err("elements nested deeper than 200 levels at " + where);
  if (!value.is_object()) {
    return err("invalid type: expected an element object at " + where + ", found " +
               std::string(value.type_name()));
  }
  Element element;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "_tagName") {
      // Unlike the other keys, a null here is an error. A missing _tagName is not: the tag then
      // stays empty.
      if (!v.is_string()) return err("invalid type: _tagName of " + where + " is not a text");
      element.tag = v.get<std::string>();
    } else if (key == "_text") {
      // Null leaves `text` unset, which is not the same as "": encode_element writes _text for the
      // empty text but not for an unset one.
      if (v.is_null()) continue;
      auto t = text_of(&v);
      if (!t) return err("invalid type: _text of " + where + " is not a text");
      element.text = std::move(*t);
    } else if (key == "_children") {
      if (v.is_null()) continue;
      if (!v.is_array()) return err("invalid type: _children of " + where + " is not a list");
      element.children.reserve(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        auto child = decode_at(v[i], where + "._children[" + std::to_string(i) + "]", depth + 1);
        if (!child) return std::move(child).take_error();
        element.children.push_back(std::move(*child));
      }
    } else {
      // Other keys beginning with "_" also land here and are kept as attributes; write_xml leaves
      // them out later.
      if (v.is_null()) continue;
      auto t = text_of(&v);
      if (!t) return err("invalid type: attribute " + key + " of " + where + " is not a text");
      element.attrs.emplace_back(key, std::move(*t));
    }
  }
  return element;
}

// Appends to `out` as it goes, so after a failure `out` holds half an element and must be thrown
// away, as serialize_xml does. `ok` must be true on entry, because it is only ever set to false
// here.
void write_xml(const Element& e, std::string& out, bool& ok) {
  if (!utils::is_xml_name(e.tag)) {
    ok = false;
    return;
  }
  out += '<';
  out += e.tag;
  for (const auto& [name, value] : e.attrs) {
    if (!name.empty() && name[0] == '_') continue;
    if (!utils::is_xml_name(name)) {
      ok = false;
      return;
    }
    out += ' ';
    out += name;
    out += "=\"";
    utils::append_escaped(out, value);
    out += '"';
  }
  // Children win over text: an element that has both is written with its children alone.
  if (!e.children.empty()) {
    out += '>';
    for (const Element& c : e.children) {
      write_xml(c, out, ok);
      // Stops the siblings and, through the same test in each caller, the whole walk.
      if (!ok) return;
    }
  } else if (e.text && !e.text->empty()) {
    out += '>';
    utils::append_escaped(out, *e.text);
  } else {
    out += "/>";
    return;
  }
  out += "</";
  out += e.tag;
  out += '>';
}

}  // namespace

const std::string* Element::attr(std::string_view name) const {
  for (const auto& [k, v] : attrs) {
    if (k == name) return &v;
  }
  return nullptr;
}

std::string Element::attr_or(std::string_view name, std::string_view fallback) const {
  const std::string* v = attr(name);
  return v ? *v : std::string(fallback);
}

const std::string* Element::attr_icase(std::string_view name) const {
  for (const auto& [k, v] : attrs) {
    if (utils::iequals_ascii(k, name)) return &v;
  }
  return nullptr;
}

// Replacing keeps the attribute's place in the order; a new name goes last. Appending may
// reallocate `attrs`, which invalidates pointers obtained earlier from attr or attr_icase.
void Element::set_attr(std::string_view name, std::string value) {
  for (auto& [k, v] : attrs) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  attrs.emplace_back(std::string(name), std::move(value));
}

const Element* Element::child(std::string_view name) const {
  for (const Element& c : children) {
    if (c.tag == name) return &c;
  }
  return nullptr;
}

Element* Element::child(std::string_view name) {
  for (Element& c : children) {
    if (c.tag == name) return &c;
  }
  return nullptr;
}

std::vector<const Element*> Element::children_named(std::string_view name) const {
  std::vector<const Element*> out;
  for (const Element& c : children) {
    if (c.tag == name) out.push_back(&c);
  }
  return out;
}

std::string Element::child_text(std::string_view name) const {
  const Element* c = child(name);
  return c ? c->text_or_empty() : std::string();
}

// A child that exists but has no text gives "", and the attribute of the same name is then not
// looked at. Only when both are missing is the result empty, so field_or uses its fallback in that
// case alone.
std::optional<std::string> Element::field(std::string_view name) const {
  if (const Element* c = child(name)) return c->text_or_empty();
  if (const std::string* a = attr(name)) return *a;
  return std::nullopt;
}

std::string Element::field_or(std::string_view name, std::string_view fallback) const {
  auto v = field(name);
  return v ? *v : std::string(fallback);
}

// A match deep inside the first child is returned before a match that is itself the second child.
const Element* Element::find(std::string_view name) const {
  if (tag == name) return this;
  for (const Element& c : children) {
    if (const Element* hit = c.find(name)) return hit;
  }
  return nullptr;
}

const Element* Element::find_icase(std::string_view name) const {
  if (utils::iequals_ascii(tag, name)) return this;
  for (const Element& c : children) {
    if (const Element* hit = c.find_icase(name)) return hit;
  }
  return nullptr;
}

Result<Element> decode_element(const Json& value) {
  return decode_at(value, "the element", 0);
}

// One bad element fails the whole list, with no partial result. An empty list gives an empty
// vector, while null is an error.
Result<std::vector<Element>> decode_elements(const Json& value) {
  std::vector<Element> out;
  if (value.is_object()) {
    auto e = decode_at(value, "the element", 0);
    if (!e) return std::move(e).take_error();
    out.push_back(std::move(*e));
    return out;
  }
  if (!value.is_array()) {
    return err("invalid type: expected a list of elements, found " +
               std::string(value.type_name()));
  }
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto e = decode_at(value[i], "element [" + std::to_string(i) + "]", 0);
    if (!e) return std::move(e).take_error();
    out.push_back(std::move(*e));
  }
  return out;
}

// Values were turned into texts when decoded, so an attribute read as the number 5 goes out as
// "5". An empty child list is left out altogether.
Json encode_element(const Element& element) {
  Json out = Json::object();
  out["_tagName"] = element.tag;
  for (const auto& [k, v] : element.attrs) out[k] = v;
  if (element.text) out["_text"] = *element.text;
  if (!element.children.empty()) {
    Json list = Json::array();
    for (const Element& c : element.children) list.push_back(encode_element(c));
    out["_children"] = std::move(list);
  }
  return out;
}

Result<std::string> serialize_xml(const Element& element) {
  std::string out;
  bool ok = true;
  write_xml(element, out, ok);
  if (!ok) return err("an element or attribute name is not an XML name");
  return out;
}

}  // namespace zelvo::engine
