// Searching the mail cache: one query text matched without regard to letter case, filters, sort
// and a page of the matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cache/cache_store.h"
#include "engine/utils/json.h"

namespace zelvo::engine::cache {

struct SearchOptions {
  std::string query;
  std::string folder;
  std::optional<bool> read;
  std::optional<bool> flagged;
  std::optional<bool> has_attachment;
  std::vector<std::string> labels;
  std::vector<std::string> attachment_extensions;
  std::optional<std::int64_t> date_from;
  std::optional<std::int64_t> date_to;
  std::string sort_field = "date";
  bool ascending = false;
  std::optional<std::size_t> limit;
  std::size_t offset = 0;
};

Result<SearchOptions> search_options_from(const Json& value);

// {results, total} as JSON text: `total` counts every match, `results` holds the requested page.
std::string search(const CacheStore& store, const SearchOptions& options);

// "PDF", ".pdf" and " pdf " all name the extension "pdf".
std::string normalize_extension(std::string_view ext);

}  // namespace zelvo::engine::cache
