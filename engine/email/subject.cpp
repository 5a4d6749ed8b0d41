/*
 * Reduces a subject to the text shared by a message and its replies, so that equal results mean
 * the same conversation.
 */
#include "engine/email/subject.h"

#include <array>

#include "engine/utils/text_case.h"

namespace zelvo::engine::email {

std::string normalize_subject(std::string_view subject) {
  static constexpr std::array<std::string_view, 12> kPrefixes = {
      "re:", "fwd:", "fw:", "aw:", "wg:", "antwort:", "sv:", "vs:", "ref:", "rif:", "tr:", "trs:"};
  const std::string lower = utils::to_lower(subject);
  std::string_view rest = utils::trim(lower);
  // Starts over after each removal, so prefixes may be stacked in any order: "Re: AW: Offer"
  // becomes "aw: offer", then "offer". A subject of prefixes alone becomes empty.
  for (bool removed = true; removed;) {
    removed = false;
    for (auto prefix : kPrefixes) {
      if (rest.substr(0, prefix.size()) == prefix) {
        rest = utils::trim(rest.substr(prefix.size()));
        removed = true;
        break;
      }
    }
  }
  return std::string(rest);
}

}  // namespace zelvo::engine::email
