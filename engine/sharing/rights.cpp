/*
 * Answers questions about access rights by searching a string of right letters, and translates
 * between such strings and named presets. The two preset functions share the table `kPresets`, one
 * reading it by name and the other by rights text. The checks search the string exactly as given
 * and do not run `parse_rights` first.
 */
#include "engine/sharing/rights.h"

namespace zelvo::engine::sharing {
namespace {

struct Preset {
  std::string_view name;
  std::string_view rights;
};

// `preset_from_rights` compares whole texts, so letter order counts: "lrs" is "readOnly" but "rls"
// is "custom".
constexpr Preset kPresets[] = {
    {"readOnly", "lrs"}, {"readWrite", "lrswid"}, {"editor", "lrswicd"}, {"full", "acdilrswp"}};

}  // namespace

std::string parse_rights(std::string_view rights) {
  std::string out;
  for (char c : rights) {
    // Duplicates stay: "r-r" gives "rr".
    if (std::string_view("lrswipacd").find(c) != std::string_view::npos) out.push_back(c);
  }
  return out;
}

std::string format_rights(std::string_view rights) {
  struct Name {
    char letter;
    std::string_view name;
  };
  // The table order sets the output order, so "wr" gives "Read, Write". Letters without an entry
  // add nothing: "ls" gives "No access".
  static constexpr Name kNames[] = {
      {'r', "Read"}, {'w', "Write"}, {'d', "Delete"}, {'c', "Create"}, {'a', "Admin"}};
  std::string out;
  for (const Name& n : kNames) {
    if (rights.find(n.letter) == std::string_view::npos) continue;
    if (!out.empty()) out += ", ";
    out += n.name;
  }
  return out.empty() ? "No access" : out;
}

bool has_right(std::string_view rights, std::string_view right) {
  // A longer `right` must appear as one unbroken run: "lrs" has "rs" but not "ls". The empty test
  // is needed because `find` reports a match for an empty text.
  return !right.empty() && rights.find(right) != std::string_view::npos;
}

bool can_read(std::string_view rights) {
  return rights.find('r') != std::string_view::npos;
}
bool can_write(std::string_view rights) {
  // Either letter is enough, though `format_rights` prints "Write" for `w` alone.
  return rights.find('w') != std::string_view::npos || rights.find('i') != std::string_view::npos;
}
bool can_delete(std::string_view rights) {
  return rights.find('d') != std::string_view::npos;
}
bool is_admin(std::string_view rights) {
  return rights.find('a') != std::string_view::npos;
}

std::string rights_from_preset(std::string_view preset) {
  for (const Preset& p : kPresets) {
    if (p.name == preset) return std::string(p.rights);
  }
  return "";
}

std::string preset_from_rights(std::string_view rights) {
  if (rights.empty()) return "none";
  for (const Preset& p : kPresets) {
    if (p.rights == rights) return std::string(p.name);
  }
  return "custom";
}

}  // namespace zelvo::engine::sharing
