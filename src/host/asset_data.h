// The constant rows of an embedded asset table, as the build's asset packer writes them: every file
// of the web client's built folder, Brotli-compressed, under its key, and the script hash sources.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvo::host {

struct AssetRow {
  std::string_view key;        // "/" followed by the file's path in the folder
  const unsigned char* bytes;  // one Brotli stream
  size_t size;
};

struct AssetData {
  const AssetRow* rows;
  size_t row_count;
  const std::string_view* script_hashes;  // "'sha256-<base64>'", one per ".js" asset
  size_t script_hash_count;
};

// Defined by the generated asset library that the executable links (the web client's, or a
// test's fixture folder).
const AssetData& embedded_asset_data();

}  // namespace zelvo::host
