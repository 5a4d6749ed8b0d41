// One complete server response, parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imap/value.h"

namespace zelvo::platform::imap {

// A bracketed response code of a status response, as in [UIDVALIDITY 3857529045].
struct ResponseCode {
  std::string name;         // upper-cased: UIDVALIDITY, APPENDUID, TRYCREATE, ...
  std::vector<Value> args;  // its arguments when they parse as values, else empty
  std::string raw;          // the text between the name and the closing bracket, trimmed

  friend bool operator==(const ResponseCode&, const ResponseCode&) = default;
};

struct Response {
  enum class Kind : uint8_t { Tagged, Untagged, Continuation };

  Kind kind = Kind::Untagged;
  std::string tag;                   // Tagged only
  std::optional<uint32_t> number;    // the number before the name: "* 23 EXISTS", "* 5 FETCH (...)"
  std::string name;                  // upper-cased: OK NO BAD BYE PREAUTH EXISTS FETCH LIST ...
  std::optional<ResponseCode> code;  // status responses only
  std::string text;                  // status responses and continuations: the human-readable text
  std::vector<Value> data;           // every other untagged response: its values in order

  // OK, NO, BAD, BYE or PREAUTH, tagged or untagged.
  bool is_status() const;
  bool is(std::string_view upper_name) const { return name == upper_name; }

  friend bool operator==(const Response&, const Response&) = default;
};

// The value of one item of a FETCH response (FLAGS, UID, ENVELOPE, BODY[] ...), compared ignoring
// letter case; null when the response is no FETCH or lacks the item.
const Value* fetch_item(const Response& r, std::string_view item);

// The argument of the response code `code_name` of a status response as a number, when present.
std::optional<uint64_t> code_number(const Response& r, std::string_view code_name);

std::string to_debug_string(const Response& r);

}  // namespace zelvo::platform::imap
