// Mail rules: the `rule` element of the rule list and its XML body for `ruleSet`.
#pragma once

#include <string>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::processors {

// {name, priority, enabled, conditions, conditionMatch, actions}.
Json rule_from(const Element& rule);
Result<std::string> rule_xml(const Json& rule);

}  // namespace zelvo::engine::processors
