/*
 * Splits a flag text into entries and answers questions about such lists. split_flags keeps
 * removals, resolve_flags filters them out, and the remaining functions work on either kind of
 * list, since "-Seen" never equals "Seen". Flag names are compared exactly, letter case included.
 */
#include "engine/email/flags.h"

#include <array>

#include "engine/utils/text_case.h"

namespace zelvo::engine::email {

std::vector<std::string> split_flags(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view part : utils::split(text, ',')) {
    // Trimmed before and after the parentheses go, so "( Seen, -Junk )" gives "Seen" and "-Junk".
    part = utils::trim(part);
    while (!part.empty() && (part.front() == '(' || part.front() == ')')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ')' || part.back() == '(')) part.remove_suffix(1);
    part = utils::trim(part);
    if (!part.empty()) out.emplace_back(part);
  }
  return out;
}

std::vector<std::string> resolve_flags(const std::vector<std::string>& flags) {
  std::vector<std::string> out;
  for (const auto& f : flags) {
    // A removal is only dropped; it does not cancel another entry. {"Seen", "-Seen"} gives
    // {"Seen"}.
    if (!f.empty() && f[0] != '-') out.push_back(f);
  }
  return out;
}

bool is_system_flag(std::string_view flag) {
  static constexpr std::array<std::string_view, 13> kSystem = {
      "Seen",   "Flagged", "Answered", "Redirected",     "Draft",      "Deleted",    "Junk",
      "Recent", "MDNSent", "RECALL",   "$HasAttachment", "Attachment", "$Attachment"};
  for (auto s : kSystem) {
    if (s == flag) return true;
  }
  return false;
}

bool has_flag(const std::vector<std::string>& flags, std::string_view flag) {
  for (const auto& f : flags) {
    if (f == flag) return true;
  }
  return false;
}

std::vector<std::string> labels_of(const std::vector<std::string>& flags) {
  std::vector<std::string> out;
  for (const auto& f : flags) {
    // The check against out drops repeats and keeps the order of first appearance.
    if (!f.empty() && f[0] != '-' && !is_system_flag(f) && !has_flag(out, f)) out.push_back(f);
  }
  return out;
}

bool has_attachment(std::string_view content_type, const std::vector<std::string>& flags) {
  // 15 is the length of "multipart/mixed", so parameters after it don't matter; substr shortens
  // itself for a shorter text.
  return content_type.substr(0, 15) == "multipart/mixed" || has_flag(flags, "$HasAttachment") ||
         has_flag(flags, "Attachment") || has_flag(flags, "$Attachment");
}

}  // namespace zelvo::engine::email
