/*
 * Loads lists of cases from JSON files, runs their calls through call_export and collects each
 * unmet expectation as a text. run_case resets the host's test state and the mail cache, sets the
 * time and hands the steps to run_step, which appends to one shared failure list. Nothing is reset
 * between the steps of a case, so a later step sees what an earlier one left behind. A table that
 * does not parse becomes a single case without an object as its definition, which run_case reports
 * by its name.
 */
#include "table_cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/exports/exports.h"
#include "engine/host/host_testing.h"
#include "export_calls.h"

namespace zelvo::engine::testing {
namespace {

namespace fs = std::filesystem;

// Compares by way of text: the value is dumped and parsed again as MapJson. The last argument
// makes a parse failure give a discarded value instead of an exception.
MapJson sorted(const Json& v) {
  return MapJson::parse(dump(v), nullptr, false);
}

std::string show(const Json& v) {
  return dump(v);
}

// Anything that is neither an object nor a list starting with one gives an empty list of keys.
Json keys_of(const Json& v) {
  const Json* object = &v;
  if (v.is_array() && !v.empty()) object = &v[0];
  Json keys = Json::array();
  if (object->is_object()) {
    for (auto it = object->begin(); it != object->end(); ++it) keys.push_back(it.key());
  }
  return keys;
}

void run_step(const Json& step, const std::string& where, std::vector<std::string>& failures) {
  std::vector<std::string> console;
  host::testing::set_console_sink([&](std::string_view line) { console.emplace_back(line); });
  // A step's own time replaces the one run_case set and stays in force for the steps after it.
  if (const Json* now = member(step, "now")) host::testing::set_now_ms(integer_of(now));
  const std::string call = text_or(member(step, "call"));
  const Json* args = member(step, "args");
  auto result = call_export(call, args ? *args : Json::array());
  // The sink refers to the local console vector, so it has to go before any return from here on.
  host::testing::set_console_sink(nullptr);
  // A failed call ends the step: none of its expectations are checked, not even the console one.
  if (!result) {
    failures.push_back(where + ": " + call + ": " + result.error());
    return;
  }
  const Json& r = *result;
  // A text that is not JSON becomes a marker string, so that the comparison fails and the message
  // still shows the text.
  const auto parsed = [&]() -> Json {
    if (!r.is_string()) return r;
    auto p = parse_json(r.get<std::string>());
    return p ? *p : Json("<not JSON: " + r.get<std::string>() + ">");
  };
  const auto fail = [&](const std::string& what, const Json& want, const Json& got) {
    failures.push_back(where + ": " + call + " " + what + "\n  expected: " + show(want) +
                       "\n  actual:   " + show(got));
  };
  if (const Json* want = member(step, "expect")) {
    // The type of the expectation decides: for the text result 5, an expected "5" is compared with
    // the text itself, while an expected number 5 is compared after parsing.
    if (want->is_string() || !r.is_string()) {
      if (sorted(*want) != sorted(r)) fail("result", *want, r);
    } else if (sorted(*want) != sorted(parsed())) {
      fail("result", *want, parsed());
    }
  }
  if (const Json* want = member(step, "expectText")) {
    if (!r.is_string() || r.get<std::string>() != text_or(want)) fail("text", *want, r);
  }
  if (const Json* want = member(step, "expectSubset"); want && want->is_object()) {
    Json got = parsed();
    // The element is copied out first, because assigning to got destroys the list that holds it.
    if (got.is_array() && !got.empty()) got = Json(got[0]);
    // Keys of the result that are not listed are ignored; when the result is no object, each
    // listed key fails as absent.
    for (auto it = want->begin(); it != want->end(); ++it) {
      const Json* value = got.is_object() ? member(got, it.key()) : nullptr;
      if (value == nullptr || sorted(*value) != sorted(it.value())) {
        fail("field " + it.key(), it.value(), value ? *value : Json("<absent>"));
      }
    }
  }
  if (const Json* want = member(step, "expectMatch")) {
    const std::string text = r.is_string() ? r.get<std::string>() : dump(r);
    // The pattern may match anywhere in the text unless it has its own anchors.
    if (!std::regex_search(text, std::regex(text_or(want), std::regex::ECMAScript))) {
      fail("match", *want, r);
    }
  }
  if (const Json* want = member(step, "expectKeys")) {
    const Json got = keys_of(parsed());
    if (got != *want) fail("keys", *want, got);
  }
  if (const Json* want = member(step, "expectError"); want && want->is_boolean()) {
    const Json got = parsed();
    // Exactly these two keys count, so an object with a third one is an ordinary answer.
    const bool is_error =
        got.is_object() && got.size() == 2 && got.contains("_error") && got.contains("_preview");
    if (is_error != want->get<bool>()) fail("error answer", *want, got);
  }
  if (const Json* want = member(step, "expectConsole")) {
    const std::string needle = text_or(want);
    const bool found = std::any_of(console.begin(), console.end(), [&](const std::string& line) {
      return line.find(needle) != std::string::npos;
    });
    if (!found) fail("console line", *want, Json(console));
  }
}

}  // namespace

std::vector<std::string> table_files() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(ZELVO_ENGINE_TABLES_DIR)) {
    if (entry.path().extension() == ".json") out.push_back(entry.path().stem().string());
  }
  // The directory iterator gives no fixed order; sorting keeps the list the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<TableCase> load_table(const std::string& file) {
  std::ifstream in(fs::path(ZELVO_ENGINE_TABLES_DIR) / (file + ".json"));
  std::stringstream text;
  text << in.rdbuf();
  std::vector<TableCase> out;
  auto parsed = parse_json(text.str());
  if (!parsed || !parsed->is_array()) {
    out.push_back(
        {"<table " + file + " does not parse: " + (parsed ? "not a list" : parsed.error()) + ">",
         Json()});
    return out;
  }
  for (const auto& c : *parsed) out.push_back({text_or(member(c, "name")), c});
  return out;
}

std::vector<std::string> run_case(const TableCase& c) {
  std::vector<std::string> failures;
  if (!c.definition.is_object()) {
    failures.push_back(c.name);
    return failures;
  }
  // Cleared before the case as well as after it, so that an earlier test cannot leak its state
  // into this one.
  host::testing::reset();
  exports::cacheShutdown();
  if (const Json* now = member(c.definition, "now")) host::testing::set_now_ms(integer_of(now));
  if (const Json* steps = member(c.definition, "steps"); steps && steps->is_array()) {
    for (std::size_t i = 0; i < steps->size(); ++i) {
      run_step((*steps)[i], c.name + " [step " + std::to_string(i + 1) + "]", failures);
    }
  } else {
    run_step(c.definition, c.name, failures);
  }
  host::testing::reset();
  return failures;
}

}  // namespace zelvo::engine::testing
