// The blob cache: byte strings the page stages under keys of its own, kept as plain files in the
// blob folder (blob_dir.h), which is held to 200 MiB by removing the oldest files first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

inline constexpr uint64_t kBlobCapBytes = 209'715'200;  // 200 MiB

// The key's file: every character but ASCII letters, digits and "-" becomes one "_". Keys of 1
// to 200 bytes only, else "invalid blob key". Touches no file.
Result<std::string> blob_path(std::string_view key);

// Decodes `data_base64` (white space removed; standard or URL-safe, padded or not) and writes it
// under the key, first removing the oldest blobs until the folder holds at most `cap` bytes with
// the new one.
Status blob_stage(std::string_view key, std::string_view data_base64, uint64_t cap = kBlobCapBytes);

// The blob's bytes in standard padded base64; "blob_read <key>: <error>" when it cannot be read.
Result<std::string> blob_read(std::string_view key);

// Whether the key's file exists and is a regular file.
Result<bool> blob_exists(std::string_view key);

// Removes the key's file; no file is no error.
Status blob_delete(std::string_view key);

}  // namespace zelvo::files
