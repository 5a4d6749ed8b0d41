// One mailbox of a LIST response.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/imap/response.h"

namespace zelvo::platform::imap {

struct ListEntry {
  std::vector<std::string> attributes;   // as sent, e.g. \HasNoChildren, \Trash
  std::optional<std::string> delimiter;  // absent when the server sent NIL
  std::string name;                      // the raw name (modified UTF-7)
};

// The entry of an untagged LIST (or LSUB) response; nullopt for any other response or a LIST
// response of the wrong shape.
std::optional<ListEntry> list_entry_from(const Response& r);

}  // namespace zelvo::platform::imap
