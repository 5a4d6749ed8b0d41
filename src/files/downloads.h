// Downloads for the page: fetch a URL and open the file, hand its bytes back as base64, or save
// it where the user chooses. Each call uses its own HTTP client; HTTPS is verified.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::files {

// GET within 120 s, whatever the status, then as store_and_open_view_file (files_view.h).
Result<std::string> download_and_open(const std::string& url, std::string_view filename,
                                      const std::optional<std::string>& program);

// GET within 120 s, whatever the status; the body in standard padded base64.
Result<std::string> download_file_base64(const std::string& url);

// Asks for a place with the save dialog first; "" when the user cancels (nothing is fetched).
// Then GET within 300 s and write the body there: "download failed: ...", "read failed: ..." or
// "write failed: ..." on failure; the chosen path otherwise.
Result<std::string> download_to_disk(const std::string& url, std::string_view suggested_name);

}  // namespace zelvo::files
