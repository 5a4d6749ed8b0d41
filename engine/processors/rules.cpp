/*
 * Converts a rule between its XML element and JSON. rule_from reads the name, priority, enabled
 * flag, conditions and actions and fills in defaults for what is missing, so it does not fail.
 * rule_xml goes the other way and can fail, when the rule or one of its list entries is not an
 * object. Both share the element and attribute names, so a name changed in one must be changed in
 * the other.
 */
#include "engine/processors/rules.h"

#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::processors {
namespace {

bool yes(std::string_view v) {
  const std::string l = utils::ascii_lower(utils::trim(v));
  return l == "yes" || l == "true" || l == "1" || l == "on";
}

// Only the value goes through append_escaped. The name is written as it stands, so pass fixed
// attribute names, not data.
void append_attr(std::string& xml, std::string_view name, std::string_view value) {
  xml += ' ';
  xml += name;
  xml += "=\"";
  utils::append_escaped(xml, value);
  xml += '"';
}

}  // namespace

Json rule_from(const Element& r) {
  // Accepts the rule itself or an element that contains one.
  const Element& rule = r.find("rule") ? *r.find("rule") : r;
  Json j = Json::object();
  j["name"] = rule.field_or("name");
  // Spaces around the number are ignored; a missing or unreadable priority counts as 0.
  j["priority"] = parse_integer(utils::trim(rule.field_or("priority"))).value_or(0);
  const auto enabled = rule.field("enabled");
  // A rule without the field is enabled, but a present value outside the accepted words, such as
  // "maybe", disables it.
  j["enabled"] = enabled ? yes(*enabled) : true;
  Json conditions = Json::array();
  for (const Element* c : rule.children_named("condition")) {
    Json cond = Json::object();
    cond["field"] = c->attr_or("field");
    cond["operator"] = c->attr_or("operator");
    // The value may be an attribute or the element's text. rule_xml writes it as text, so the
    // fallback is what reads its output back.
    cond["value"] = c->attr_or("value", c->text_or_empty());
    cond["headerName"] = c->attr_or("headerName");
    conditions.push_back(std::move(cond));
  }
  j["conditions"] = std::move(conditions);
  j["conditionMatch"] = rule.field_or("conditionMatch", "all");
  Json actions = Json::array();
  for (const Element* a : rule.children_named("action")) {
    Json act = Json::object();
    act["type"] = a->attr_or("type");
    act["value"] = a->attr_or("value", a->text_or_empty());
    act["flag"] = a->attr_or("flag");
    actions.push_back(std::move(act));
  }
  j["actions"] = std::move(actions);
  return j;
}

Result<std::string> rule_xml(const Json& rule) {
  if (!rule.is_object()) {
    return err("invalid type: expected a rule, found " + std::string(rule.type_name()));
  }
  std::string xml = "<rule";
  append_attr(xml, "name", text_or(member(rule, "name")));
  append_attr(xml, "priority", std::to_string(integer_of(member(rule, "priority")).value_or(0)));
  // Written as yes or no, both of which rule_from understands. A missing flag is written as "yes",
  // the same default as in reading.
  append_attr(xml, "enabled", bool_of(member(rule, "enabled")).value_or(true) ? "yes" : "no");
  // An empty match is left out of the XML, and rule_from then reads it as "all".
  if (const std::string match = text_or(member(rule, "conditionMatch")); !match.empty()) {
    append_attr(xml, "conditionMatch", match);
  }
  xml += '>';
  // A missing list, or one that is not an array, is no error and simply writes no conditions. The
  // actions below follow the same rule.
  if (const Json* list = member(rule, "conditions"); list && list->is_array()) {
    for (const auto& c : *list) {
      // One bad entry fails the whole rule; the XML built so far is dropped, so no partial rule is
      // returned.
      if (!c.is_object()) return err("invalid type: a condition is not an object");
      xml += "<condition";
      append_attr(xml, "field", text_or(member(c, "field")));
      append_attr(xml, "operator", text_or(member(c, "operator")));
      if (auto h = text_or(member(c, "headerName")); !h.empty()) append_attr(xml, "headerName", h);
      if (auto f = text_or(member(c, "flag")); !f.empty()) append_attr(xml, "flag", f);
      xml += '>';
      // A missing value gives an element with empty text, which reads back as an empty value.
      utils::append_escaped(xml, text_or(member(c, "value")));
      xml += "</condition>";
    }
  }
  if (const Json* list = member(rule, "actions"); list && list->is_array()) {
    for (const auto& a : *list) {
      if (!a.is_object()) return err("invalid type: an action is not an object");
      xml += "<action";
      append_attr(xml, "type", text_or(member(a, "type")));
      // Optional attributes are written only when they hold text; rule_from reads a missing flag
      // back as an empty string.
      if (auto f = text_or(member(a, "flag")); !f.empty()) append_attr(xml, "flag", f);
      if (auto h = text_or(member(a, "headerName")); !h.empty()) append_attr(xml, "headerName", h);
      xml += '>';
      utils::append_escaped(xml, text_or(member(a, "value")));
      xml += "</action>";
    }
  }
  xml += "</rule>";
  return xml;
}

}  // namespace zelvo::engine::processors
