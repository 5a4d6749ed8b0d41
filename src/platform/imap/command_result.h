// What one completed command brought back.
#pragma once

#include <vector>

#include "platform/imap/response.h"

namespace zelvo::platform::imap {

struct CommandResult {
  std::vector<Response> untagged;  // every untagged response seen while the command ran, in order
  Response completion;             // the tagged OK
};

}  // namespace zelvo::platform::imap
