// The exports of one-time codes, preferences XML, rules, the folder tree and the dictionary
// notation.
#include "engine/exports/exports.h"
#include "engine/host/host.h"
#include "engine/processors/mailbox_tree.h"
#include "engine/processors/preferences.h"
#include "engine/processors/rules.h"
#include "engine/processors/totp.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {

// Raises a host error when no secret came back. The raise has to leave the function, because the
// return reads the result without another check.
Text generateTotpSecret() {
  auto secret = processors::generate_totp_secret();
  if (!secret) host::raise_error("the secure random source failed: no secret was made");
  return *secret;
}

bool verifyTotpCode(In secret, In code, double window) {
  // The range test comes before the cast, since converting a double that does not fit an int64 is
  // undefined. Negative values, NaN and 1e6 or more become 0, and a fraction is cut off: 1.9 gives
  // 1.
  const std::int64_t w = window >= 0 && window < 1e6 ? static_cast<std::int64_t>(window) : 0;
  return processors::verify_totp(secret, code, w, host::now_ms());
}

Text buildMailboxTree(In mailboxes, In sortOrder) {
  return read_json_input(mailboxes, [&](const Json& list) -> Result<Json> {
    // An empty order is parsed as an empty list. Text that does not parse ends as an empty list
    // too, so a bad order does not fail the whole tree.
    auto order =
        parse_json(sortOrder.empty() ? std::string_view("[]") : std::string_view(sortOrder));
    return processors::mailbox_tree(list, order ? *order : Json::array());
  });
}

Text parseFavoritesXml(In element) {
  return read_elements_input(element, [](const std::vector<Element>& a) -> Result<Json> {
    return processors::favorites_from(a);
  });
}

Text buildFavoritesXml(In paths) {
  auto parsed = parse_json(paths);
  // Bad JSON and a refusal by favorites_xml both come out as an empty string, so the caller cannot
  // tell them apart.
  if (!parsed) return "";
  auto xml = processors::favorites_xml(*parsed);
  return xml ? std::move(*xml) : std::string();
}

Text parseMessageTagsXml(In element) {
  return read_elements_input(element, [](const std::vector<Element>& a) -> Result<Json> {
    Json tags = Json::object();
    for (const Element& e : a) {
      Json one = processors::message_tags_from(e);
      // The tags of all elements are merged into one object. When two elements share a key, the
      // later one replaces the earlier.
      for (auto it = one.begin(); it != one.end(); ++it) tags[it.key()] = it.value();
    }
    return tags;
  });
}

Text buildMessageTagsXml(In labels) {
  auto parsed = parse_json(labels);
  if (!parsed) return "";
  auto xml = processors::message_tags_xml(*parsed);
  return xml ? std::move(*xml) : std::string();
}

Text parseZQKDictionary(In text) {
  return dump(processors::zqk_dictionary(text));
}

Text parseRule(In element) {
  return read_element_input(
      element, [](const Element& e) -> Result<Json> { return processors::rule_from(e); });
}

Text buildRuleXml(In rule) {
  auto parsed = parse_json(rule);
  if (!parsed) return "";
  // rule_xml refuses a value that is not an object, and that also ends as an empty string.
  auto xml = processors::rule_xml(*parsed);
  return xml ? std::move(*xml) : std::string();
}

}  // namespace zelvo::engine::exports
