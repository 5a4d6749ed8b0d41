/*
 * Takes recipient text apart in two steps: split_addresses cuts it into entries, then each entry
 * gives up a name and an address around its last "<". The three list functions share that first
 * step and differ in what they let through. addresses_of_list and parse_recipients keep any entry
 * whose address is not empty, while parse_addresses also asks for text on both sides of an "@".
 */
#include "engine/email/addresses.h"

#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

std::string_view strip_quotes(std::string_view s) {
  s = utils::trim(s);
  // Removes a single matching pair. The size test keeps a lone quote character from counting as
  // both the opening and the closing one.
  if (s.size() >= 2 &&
      ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
    s = utils::trim(s.substr(1, s.size() - 2));
  }
  return s;
}

}  // namespace

std::vector<std::string> split_addresses(std::string_view text) {
  std::vector<std::string> out;
  bool quoted = false;
  std::size_t start = 0;
  // Runs one step past the end so that the last entry is closed by the same branch as a comma.
  // `"Doe, Jane" <j@x>, b@y` gives two entries, because the first comma falls while quoted is
  // true.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (text[i] == ',' && !quoted)) {
      std::string_view part = utils::trim(text.substr(start, i - start));
      if (!part.empty()) out.emplace_back(part);
      start = i + 1;
    }
  }
  return out;
}

std::string address_of(std::string_view entry) {
  const std::size_t open = entry.rfind('<');
  // The last "<" counts, so `a <b> <c@x>` gives c@x.
  if (open != std::string_view::npos) {
    const std::size_t close = entry.find('>', open);
    std::string_view inner = entry.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    return std::string(utils::trim(inner));
  }
  return std::string(utils::trim(entry));
}

std::string display_name_of(std::string_view entry) {
  const std::size_t open = entry.rfind('<');
  if (open == std::string_view::npos) return "";
  return std::string(strip_quotes(entry.substr(0, open)));
}

std::vector<std::string> addresses_of_list(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& part : split_addresses(text)) {
    std::string a = address_of(part);
    if (!a.empty()) out.push_back(std::move(a));
  }
  return out;
}

std::vector<NamedAddress> parse_addresses(std::string_view text) {
  std::vector<NamedAddress> out;
  for (const auto& raw : split_addresses(text)) {
    std::string_view part = utils::trim(raw);
    NamedAddress a;
    const std::size_t open = part.rfind('<');
    if (open != std::string_view::npos && part.find('>', open) != std::string_view::npos) {
      a.name = std::string(strip_quotes(part.substr(0, open)));
      a.email = std::string(part.substr(open));
    } else {
      if (part.find('@') == std::string_view::npos) continue;
      a.email = std::string(part);
    }
    // Both branches meet here: the bracketed form still carries its "<" and ">", and repeated ones
    // are stripped too, so "<a@x>>" becomes a@x.
    std::string_view e = utils::trim(a.email);
    while (!e.empty() && e.front() == '<') e.remove_prefix(1);
    while (!e.empty() && e.back() == '>') e.remove_suffix(1);
    e = utils::trim(e);
    const std::size_t at = e.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= e.size()) continue;
    a.email = std::string(e);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<NamedAddress> parse_recipients(std::string_view text) {
  std::vector<NamedAddress> out;
  for (const auto& part : split_addresses(text)) {
    NamedAddress a{display_name_of(part), address_of(part)};
    if (a.email.empty()) continue;
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace zelvo::engine::email
