// The blob folder <temp>/zelvo/clipboard, where staged blobs live for one run.
#pragma once

#include <string>

#include "base/expected.h"

namespace zelvo::files {

// The blob folder's name under <temp>/zelvo.
inline constexpr const char* kBlobFolderName = "clipboard";

// <temp>/zelvo/clipboard, worked out from TMPDIR on every call.
std::string blob_dir();

// Removes the blob folder with everything in it when it exists. Start-up and exit call it and
// ignore the outcome. A folder that is not ours (see files_temp_dir.h) is left alone.
Status clear_blob_dir();

}  // namespace zelvo::files
