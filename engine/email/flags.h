// Message flags as the server writes them ("Seen,Flagged,$Label1,-Junk"): a flag beginning with
// "-" records an earlier removal; the system flags are never labels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::email {

// Splits a FLAGS text at commas (trimmed, empty entries and parentheses dropped), keeping the
// removals.
std::vector<std::string> split_flags(std::string_view text);

// Drops the removals ("-Seen"), keeping the order of the rest.
std::vector<std::string> resolve_flags(const std::vector<std::string>& flags);

bool is_system_flag(std::string_view flag);
bool has_flag(const std::vector<std::string>& flags, std::string_view flag);
std::vector<std::string> labels_of(const std::vector<std::string>& flags);

// A content type beginning with "multipart/mixed" (exact letter case), or an attachment flag.
bool has_attachment(std::string_view content_type, const std::vector<std::string>& flags);

}  // namespace zelvo::engine::email
