// Runs the engine's table cases (tests/unit/engine/tables/*.json), the same files that the node
// test runs against the WebAssembly build. A case calls one export, or a sequence of `steps`, and
// states what it expects:
//   "expect"       the result; a JSON text result is compared as parsed JSON (object keys in any
//                  order), a text expectation exactly
//   "expectText"   the exact text
//   "expectSubset" the listed keys with these values, in the resulting object (or its first
//                  element)
//   "expectMatch"  a regular expression the text matches
//   "expectKeys"   the keys of the resulting object (or of its first element) in this order
//   "expectError"  true: the reader's error answer {"_error", "_preview"}
//   "expectConsole" a text that the engine wrote to the console's error stream
// "now" fixes the time (milliseconds) for the case. Every case starts without a mail cache.
#pragma once

#include <string>
#include <vector>

#include "engine/utils/json.h"

namespace zelvo::engine::testing {

struct TableCase {
  std::string name;
  Json definition;
};

std::vector<std::string> table_files();
std::vector<TableCase> load_table(const std::string& file);

// Runs one case; the failures come back as texts (none when the case passed).
std::vector<std::string> run_case(const TableCase& c);

}  // namespace zelvo::engine::testing
