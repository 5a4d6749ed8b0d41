/*
 * Looks up a page command by name, runs its handler and sends the outcome to the call's responder.
 * Handlers read their arguments through typed readers, which return a Result and word their errors
 * alike, naming key and command. The table is filled first and then searched for each call. A
 * command's mode decides whether it runs on the calling thread or in a pool task; both ways end in
 * the same function, which resolves or rejects.
 */
#include "app/dispatcher.h"

#include <fmt/format.h>

#include <cassert>
#include <exception>
#include <limits>

#include "platform/runtime/task_pool.h"
#include "records/json_reader.h"

namespace zelvo::app {

namespace {

using nlohmann::json;

// The reader's "invalid type" text for a value that is not of the wanted kind.
std::string invalid_type(const json& found, const char* expected) {
  return records::invalid_type(records::unexpected_value(found), expected).error.text();
}

}  // namespace

// Arguments that are not an object count as having no keys: required readers then report a missing
// key and optional ones return empty. The pointer leads into the arguments and is not a copy.
const json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Unexpected<Error> ArgReader::invalid(std::string_view key, const std::string& message) const {
  return err(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message));
}

// Only absence is an error here. An explicit null is returned as a value, and the typed readers
// then refuse it as the wrong type.
Result<json> ArgReader::value(std::string_view key) const {
  const json* v = find(key);
  if (v == nullptr) {
    return invalid(key, fmt::format("command {} missing required key {}", command_, key));
  }
  return *v;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  if (!v.is_string()) return invalid(key, invalid_type(v, "a string"));
  return v.get<std::string>();
}

// A missing key and null both mean "not given", but a value of another type is still an error
// rather than being ignored.
Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const json* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return invalid(key, invalid_type(*v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  if (!v.is_array()) return invalid(key, invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    // One wrong item fails the whole list, and the error names the key, not the position. An empty
    // array is valid.
    if (!item.is_string()) return invalid(key, invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

namespace {

// A whole number that fits `Int`, named `name` ("u16", "u32") in the error texts.
template <class Int>
Result<Int> read_unsigned(const json& v, const char* name) {
  // nlohmann's is_number_integer covers signed and unsigned storage. The unsigned test comes first
  // because a value from 2^63 up would read as negative through int64_t.
  if (v.is_number_integer() && (v.is_number_unsigned() || v.get<int64_t>() >= 0)) {
    auto n = v.get<uint64_t>();
    // Must precede the cast, which would turn 65536 into 0 for a uint16_t. 65535 passes; 65536
    // gives "invalid value: integer `65536`, expected u16".
    if (n > std::numeric_limits<Int>::max()) {
      return err(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    }
    return static_cast<Int>(n);
  }
  // Just negative integers are left here; they are read as signed so that the message shows the
  // number as sent.
  if (v.is_number_integer()) {
    return err(fmt::format("invalid value: integer `{}`, expected {}", v.get<int64_t>(), name));
  }
  // Fractions and floats end here with the non-numbers; even 5.0 is refused.
  return err(invalid_type(v, name));
}

Result<uint32_t> read_u32(const json& v) {
  return read_unsigned<uint32_t>(v, "u32");
}

}  // namespace

Result<uint16_t> ArgReader::u16(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  auto n = read_unsigned<uint16_t>(v, "u16");
  // The number reader knows neither key nor command, so its message is wrapped here.
  if (!n) return invalid(key, n.error());
  return n;
}

Result<uint32_t> ArgReader::u32(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  auto n = read_u32(v);
  if (!n) return invalid(key, n.error());
  return n;
}

Result<std::optional<uint32_t>> ArgReader::optional_u32(std::string_view key) const {
  const json* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<uint32_t>{};
  auto n = read_u32(*v);
  if (!n) return invalid(key, n.error());
  return std::optional<uint32_t>(*n);
}

Result<double> ArgReader::f64(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  // Integers are accepted too: 3 reads as 3.0.
  if (!v.is_number()) return invalid(key, invalid_type(v, "f64"));
  return v.get<double>();
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  ZELVO_ASSIGN_OR_RETURN(json v, value(key));
  // No conversion takes place: 0, 1 and "true" are refused.
  if (!v.is_boolean()) return invalid(key, invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) const {
  const json* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return invalid(key, invalid_type(*v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

void CommandTable::add(std::string name, Mode mode, Handler handler) {
  // emplace does not overwrite, so a name added twice keeps its first handler. With asserts
  // compiled out nothing reads `inserted`, hence the attribute.
  [[maybe_unused]] bool inserted =
      entries_.emplace(std::move(name), Entry{mode, std::move(handler)}).second;
  assert(inserted && "a command name is bound once");
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

namespace {

// The command's result; an exception that escapes it becomes its error, so that the page gets an
// answer either way.
Result<json> call_handler(const Handler& handler, BridgeState& state, const Call& call) {
  try {
    ArgReader args(call.args, call.name);
    CommandContext context{args, state, call.window};
    // Runs inside the try, so whatever the handler throws becomes an error. A
    // std::runtime_error("x") in command `c` gives "c failed: x"; a thrown object of another kind
    // has no text to add.
    return handler(context);
  } catch (const std::exception& e) {
    return err(fmt::format("{} failed: {}", call.name, e.what()));
  } catch (...) {
    return err(fmt::format("{} failed", call.name));
  }
}

// Calls exactly one of resolve and reject, once the handler has returned.
void run_command(const Handler& handler, BridgeState& state, const Call& call) {
  Result<json> result = call_handler(handler, state, call);
  if (result) {
    call.responder->resolve(std::move(result).value());
  } else {
    call.responder->reject(result.error());
  }
}

}  // namespace

// False means the name is unknown and the responder was not touched, so the caller still owes the
// page an answer. True means the call has been taken on, though an asynchronous one may be
// answered after the return.
bool invoke_dispatcher(const CommandTable& table, BridgeState& state, Call call) {
  const CommandTable::Entry* entry = table.find(call.name);
  if (entry == nullptr) return false;
  if (entry->mode == Mode::kSync) {
    run_command(entry->handler, state, call);
    return true;
  }
  // The task may outlive this call, so it owns what it uses: a copy of the handler, a copy of the
  // state, whose shared pointers lead to the same accounts, and the moved call. `mutable` is
  // needed because handlers get the state by non-const reference.
  platform::runtime::spawn([handler = entry->handler, state, call = std::move(call)]() mutable {
    run_command(handler, state, call);
  });
  return true;
}

}  // namespace zelvo::app
