// The web client's files inside the program: looked up by exact key, decompressed on each request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/asset_data.h"

namespace zelvo::host {

class EmbeddedAssetTable {
 public:
  // Refers to the constant rows; copies no asset bytes.
  explicit EmbeddedAssetTable(const AssetData& data);

  // The decompressed bytes of `key`, or nothing when the key is absent or its value fails to
  // decompress.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const { return index_.count(key) != 0; }

  // Every row in table order, with its stored (compressed) bytes.
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> list() const;

  // The script hash sources of a page: the table's script hashes; no page has hashes of its own.
  std::vector<std::string_view> page_hashes(std::string_view page_key) const;

  size_t size() const { return data_->row_count; }

 private:
  const AssetData* data_;
  std::unordered_map<std::string_view, const AssetRow*> index_;
};

}  // namespace zelvo::host
