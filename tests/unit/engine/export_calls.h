// Calling the engine's exports by name with JSON arguments, as the page does through the
// WebAssembly bindings: texts stay texts, objects and lists are passed as their JSON text, numbers
// as numbers. The table tests and the fuzzer use it.
#pragma once

#include <string>
#include <vector>

#include "engine/utils/json.h"

namespace zelvo::engine::testing {

// The export's result as a JSON value: a text, a boolean, a number, or null for no result.
Result<Json> call_export(const std::string& name, const Json& args);

std::vector<std::string> export_names();

// The number of parameters of an export (-1 when there is none of that name).
int export_arity(const std::string& name);

}  // namespace zelvo::engine::testing
