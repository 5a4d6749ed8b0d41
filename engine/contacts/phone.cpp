/*
 * Reduces a phone number to one compact form by dropping grouping characters and then replacing
 * leading zeros with an international prefix.
 */
#include "engine/contacts/phone.h"

#include "engine/utils/text_case.h"

namespace zelvo::engine::contacts {

std::string normalize_phone(std::string_view phone) {
  std::string digits;
  for (char c : utils::trim(phone)) {
    if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '\t') digits.push_back(c);
  }
  // Tested first, because such a number also starts with a single "0".
  if (digits.rfind("00", 0) == 0) return "+" + digits.substr(2);
  // "0170 123" gives "+49170123", while a lone "0" is returned as it is.
  if (digits.size() > 1 && digits[0] == '0') return "+49" + digits.substr(1);
  return digits;
}

}  // namespace zelvo::engine::contacts
