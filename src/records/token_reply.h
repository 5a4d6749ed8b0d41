// The reply of an OAuth 2.0 token endpoint (after a code exchange or a refresh).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "records/json_reader.h"

namespace zelvo::records {

// The token reply record; its reader's error texts name it "struct R". Other keys of the reply
// (token_type, scope, ...) are ignored.
struct TokenReply {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<uint64_t> expires_in;  // seconds

  bool operator==(const TokenReply&) const = default;
};

// Reads the whole reply body; errors carry their position.
Result<TokenReply> token_reply_from_json(std::string_view text);

ReadStatus read_value(Deserializer& d, TokenReply& out);

}  // namespace zelvo::records
