/*
 * Gives keyed access to the constant asset rows. An index built once points into the rows, and
 * each lookup decompresses its asset anew.
 */
#include "host/embedded_asset_table.h"

#include "host/brotli_decode.h"

namespace zelvo::host {

// Keeps the address of `data` and views of its keys, so the rows must outlive the table.
EmbeddedAssetTable::EmbeddedAssetTable(const AssetData& data) : data_(&data) {
  index_.reserve(data.row_count);
  // emplace keeps the first row when a key occurs twice.
  for (size_t i = 0; i < data.row_count; ++i) index_.emplace(data.rows[i].key, &data.rows[i]);
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return brotli_decode(it->second->bytes, it->second->size);
}

std::vector<std::pair<std::string_view, std::span<const unsigned char>>> EmbeddedAssetTable::list()
    const {
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> rows;
  rows.reserve(data_->row_count);
  for (size_t i = 0; i < data_->row_count; ++i) {
    const AssetRow& r = data_->rows[i];
    rows.emplace_back(r.key, std::span<const unsigned char>(r.bytes, r.size));
  }
  return rows;
}

// The page key is ignored: every page gets the same list, as views into the constant data.
std::vector<std::string_view> EmbeddedAssetTable::page_hashes(std::string_view) const {
  return {data_->script_hashes, data_->script_hashes + data_->script_hash_count};
}

}  // namespace zelvo::host
