/*
 * Looks things up in a parsed response and renders it as text for debugging. The lookups check the
 * kind, the name and the shape of the values themselves and answer null or nullopt on a mismatch,
 * so callers need not test first.
 */
#include "platform/imap/response.h"

namespace zelvo::platform::imap {

bool Response::is_status() const {
  if (kind == Kind::Continuation) {
    return false;
  }
  return name == "OK" || name == "NO" || name == "BAD" || name == "BYE" || name == "PREAUTH";
}

const Value* fetch_item(const Response& r, std::string_view item) {
  if (r.kind != Response::Kind::Untagged || r.name != "FETCH" || r.data.empty() ||
      !r.data[0].is_list()) {
    return nullptr;
  }
  const auto& items = r.data[0].items;
  // Names and values alternate: in (UID 7 FLAGS ()) i visits 0 and 2. The bound i + 1 leaves out a
  // last name that has no value.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].is_atom(item)) {
      // Points into `r`, so it is valid only while the response lives unchanged.
      return &items[i + 1];
    }
  }
  return nullptr;
}

std::optional<uint64_t> code_number(const Response& r, std::string_view code_name) {
  if (!r.code || r.code->name != code_name || r.code->args.empty() ||
      !r.code->args[0].is_number()) {
    return std::nullopt;
  }
  return r.code->args[0].number;
}

std::string to_debug_string(const Response& r) {
  std::string out;
  switch (r.kind) {
    case Response::Kind::Tagged:
      out = r.tag;
      break;
    case Response::Kind::Untagged:
      out = "*";
      break;
    case Response::Kind::Continuation:
      return "+ " + r.text;
  }
  if (r.number) {
    out += ' ' + std::to_string(*r.number);
  }
  out += ' ' + r.name;
  if (r.code) {
    out += " [" + r.code->name;
    for (const auto& a : r.code->args) {
      out += ' ' + to_debug_string(a);
    }
    out += ']';
  }
  if (r.is_status()) {
    out += ' ' + r.text;
  }
  for (const auto& v : r.data) {
    out += ' ' + to_debug_string(v);
  }
  return out;
}

}  // namespace zelvo::platform::imap
