// Reading the exported cache state ({version, username, folders: name → {emails: uid → entry,
// meta}, settings}) in one pass over the text, straight into cache entries: a cache of tens of
// thousands of messages loads without building a JSON value of the whole file first.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cache/cache_store.h"
#include "engine/utils/json.h"

namespace zelvo::engine::cache {

struct CacheFileContents {
  std::string username;
  std::map<std::string, FolderState> folders;
  MapJson settings = MapJson::object();
};

// Fails for text that is no JSON or not shaped as the state. Folder metadata that does not decode
// is left out with a line on the console.
Result<CacheFileContents> read_cache_file(std::string_view text, std::string_view fallback_user);

// A JSON list of message records (as cacheEmails receives them), read the same way; records
// without a uid are left out.
Result<std::vector<EmailIndex>> read_entry_list(std::string_view text, std::string_view folder,
                                                std::string_view user);

}  // namespace zelvo::engine::cache
