/*
 * Finds telephone numbers and a web address in the closing lines of a mail body. The body is split
 * into views, the start of the signature is chosen, and each remaining line is searched for an
 * address and for a telephone label followed by a number. The name and address of the sender are
 * passed through unchanged. The views point into the body, which must stay alive during the call.
 */
#include "engine/email/signature.h"

#include <array>
#include <vector>

#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

constexpr std::size_t kSignatureLines = 20;

struct Label {
  std::string_view word;
  std::string_view type;
};

// Checked in order: the more specific words first ("Mobiltelefon" is a cell number).
constexpr std::array<Label, 22> kLabels = {{
    {"mobiltelefon", "cell"}, {"mobile", "cell"},    {"mobil", "cell"},     {"handy", "cell"},
    {"cell", "cell"},         {"portable", "cell"},  {"cellulare", "cell"}, {"móvil", "cell"},
    {"telefax", "fax"},       {"fax", "fax"},        {"privat", "home"},    {"home", "home"},
    {"telefon", "work"},      {"téléphone", "work"}, {"telefono", "work"},  {"teléfono", "work"},
    {"phone", "work"},        {"tel", "work"},       {"fon", "work"},       {"direct", "work"},
    {"büro", "work"},         {"office", "work"},
}};

// Text after the last line break is a line of its own, even when empty: "a\n" gives "a" and "".
std::vector<std::string_view> lines_of(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t nl = body.find('\n', start);
    lines.push_back(
        body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The telephone number in `text`: the first run of digits, spaces and + ( ) - / . holding at least
// six digits.
std::string number_in(std::string_view text) {
  // A run may start only with "+", "(" or a digit, so the space or dot after a label is not part
  // of it. A run with too few digits is skipped whole: in "2 b, 030 123456" the "2 " is passed
  // over and "030 123456" returned.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '+' || (text[i] >= '0' && text[i] <= '9') || text[i] == '(')) continue;
    std::size_t j = i;
    int digits = 0;
    while (j < text.size() &&
           std::string_view("0123456789+()-/. ").find(text[j]) != std::string_view::npos) {
      digits += text[j] >= '0' && text[j] <= '9';
      ++j;
    }
    if (digits >= 6) return std::string(utils::trim(text.substr(i, j - i)));
    i = j;
  }
  return "";
}

std::string website_in(std::string_view line) {
  // Positions found in the lower-cased copy are used on the line itself, so this lower-casing has
  // to keep byte offsets.
  const std::string lower = utils::ascii_lower(line);
  std::size_t pos = lower.find("https://");
  if (pos == std::string::npos) pos = lower.find("http://");
  if (pos == std::string::npos) {
    pos = lower.find("www.");
    if (pos != std::string::npos && pos > 0 && lower[pos - 1] != ' ' && lower[pos - 1] != '\t' &&
        lower[pos - 1] != ':' && lower[pos - 1] != '<' && lower[pos - 1] != '(') {
      pos = std::string::npos;
    }
  }
  if (pos == std::string::npos) return "";
  std::size_t end = pos;
  while (end < line.size() &&
         std::string_view(" \t<>\"'()").find(line[end]) == std::string_view::npos)
    ++end;
  std::string_view url = line.substr(pos, end - pos);
  while (!url.empty() && (url.back() == '.' || url.back() == ',' || url.back() == ';'))
    url.remove_suffix(1);
  return std::string(url);
}

}  // namespace

Json parse_signature(std::string_view body, std::string_view sender_name,
                     std::string_view sender_address) {
  std::vector<std::string_view> lines = lines_of(body);
  // Without a separator the last 20 lines are taken: of 50 lines the search starts at index 30.
  // The loop below does not stop at a match, so the last "--" line decides.
  std::size_t first = lines.size() > kSignatureLines ? lines.size() - kSignatureLines : 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = utils::trim_end(lines[i]);
    if (l == "--" || l == "-- ") {
      first = i + 1;
    }
  }
  Json phones = Json::array();
  std::string website;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Quoted lines belong to an earlier message and not to this sender.
    if (line.size() > 0 && line[0] == '>') continue;
    if (website.empty()) website = website_in(line);
    const std::string lower = utils::to_lower(line);
    for (const Label& label : kLabels) {
      const std::size_t at = lower.find(label.word);
      if (at == std::string::npos) continue;
      // The label must not follow a letter a to z. In "telephone" the entry "phone" is therefore
      // rejected and the later entry "tel" matches.
      const bool word_start = at == 0 || !((lower[at - 1] >= 'a' && lower[at - 1] <= 'z'));
      if (!word_start) continue;
      // The clamp keeps substr from throwing if the lower-cased copy is longer than the line.
      const std::string number = number_in(line.substr(std::min(at, line.size())));
      // The first label that matches settles the line, with or without a number, so a line gives
      // at most one entry.
      if (number.empty()) break;
      bool seen = false;
      // A number already listed keeps the type it was first found with.
      for (const auto& p : phones)
        seen = seen || p["value"].get_ref<const std::string&>() == number;
      if (!seen) {
        Json p = Json::object();
        p["type"] = std::string(label.type);
        p["value"] = number;
        phones.push_back(std::move(p));
      }
      break;
    }
  }
  Json j = Json::object();
  j["name"] = std::string(sender_name);
  j["email"] = std::string(sender_address);
  j["phones"] = std::move(phones);
  j["website"] = website;
  return j;
}

}  // namespace zelvo::engine::email
