// The labels of the Encoding Standard: which encoding a charset name in a Content-Type means
// ("latin1" and "us-ascii" mean windows-1252, "utf-16" means UTF-16LE, and so on).
#pragma once

#include <optional>
#include <string_view>

namespace zelvo::platform::http {

// The encoding's canonical name ("UTF-8", "windows-1251", "UTF-16LE", "replacement", ...) for a
// label; leading and trailing white space and letter case are ignored. Nothing when the label
// is unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

}  // namespace zelvo::platform::http
