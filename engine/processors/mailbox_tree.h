// The folder tree: mailboxes nested by their "/"-separated paths.
#pragma once

#include "engine/utils/json.h"

namespace zelvo::engine::processors {

// `mailboxes`: texts (paths) or records with `path` (else `mailbox` or `name`); every node gets
// {name, path, ..., children}; parents the list lacks are made up with `virtual` true. Siblings
// named in `sort_order` (a list of paths) come first in that order, the others by name in
// character-code order.
Result<Json> mailbox_tree(const Json& mailboxes, const Json& sort_order);

}  // namespace zelvo::engine::processors
