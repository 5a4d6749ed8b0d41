/*
 * Converts between bytes and base64 in four forms: the standard or URL-safe alphabet, each with or
 * without padding. Encoding packs three bytes into four symbols; decoding looks each symbol up in
 * a table built at compile time and refuses foreign symbols, wrong padding and nonzero spare bits.
 * For input of unknown form, base64_decode_any tries the forms in turn.
 */
#include "platform/codec/base64.h"

#include <fmt/format.h>

#include <array>

namespace zelvo::platform::codec {
namespace {

constexpr char kPad = '=';
// Symbol values end at 63, so this marker cannot collide with one.
constexpr uint8_t kInvalid = 0xFF;

constexpr std::string_view kStandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using DecodeTable = std::array<uint8_t, 256>;

// Inverts an alphabet: the entry at a symbol's byte is its position, so "A" gives 0 and "a" gives
// 26. "=" is in neither alphabet and stays kInvalid.
constexpr DecodeTable make_decode_table(std::string_view alphabet) {
  DecodeTable table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

constexpr DecodeTable kStandardTable = make_decode_table(kStandardAlphabet);
constexpr DecodeTable kUrlSafeTable = make_decode_table(kUrlSafeAlphabet);

bool is_url_safe(Base64Form form) {
  return form == Base64Form::url_safe || form == Base64Form::url_safe_no_pad;
}

bool is_padded(Base64Form form) {
  return form == Base64Form::standard || form == Base64Form::url_safe;
}

Unexpected<Error> invalid_symbol(uint8_t byte, std::size_t offset) {
  return err(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

// The checks run in a fixed order: a stray single last byte first, then every complete group
// before the last one, then the last (up to four symbols) with its padding and spare bits.
Result<std::vector<uint8_t>> decode(std::string_view text, const DecodeTable& table, bool padded) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;

  if (rem == 1) {
    uint8_t last = in[len - 1];
    // A valid symbol or "=" passes on to the later checks, so an error further forward is reported
    // first. "AAAAA" ends there as an invalid length of 5.
    if (last != kPad && table[last] == kInvalid) return invalid_symbol(last, len - 1);
  }

  std::size_t body_len = len - rem;
  // A text of whole groups still holds back its last one, since only that may contain padding:
  // lengths 6 and 8 both give a body of 4.
  if (rem == 0) body_len = body_len >= 4 ? body_len - 4 : 0;

  std::vector<uint8_t> out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body_len; i += 4) {
    uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      uint8_t morsel = table[in[i + j]];
      // This also catches "=" before the last group, as the tables hold no value for it.
      if (morsel == kInvalid) return invalid_symbol(in[i + j], i + j);
      group = (group << 6) | morsel;
    }
    out.push_back(static_cast<uint8_t>(group >> 16));
    out.push_back(static_cast<uint8_t>(group >> 8));
    out.push_back(static_cast<uint8_t>(group));
  }

  std::array<uint8_t, 4> morsels{};
  std::size_t morsel_count = 0;
  std::size_t padding_count = 0;
  std::size_t first_padding = 0;
  uint8_t last_symbol = 0;
  for (std::size_t k = 0; body_len + k < len; ++k) {
    uint8_t byte = in[body_len + k];
    if (byte == kPad) {
      // Padding may only follow at least two symbols of the last group.
      if (k < 2) return invalid_symbol(byte, body_len + k);
      if (padding_count == 0) first_padding = k;
      ++padding_count;
      continue;
    }
    // The error names the first "=" and not the symbol after it: "AA=A" reports symbol 61 at
    // offset 2.
    if (padding_count > 0) return invalid_symbol(kPad, body_len + first_padding);
    uint8_t morsel = table[byte];
    if (morsel == kInvalid) return invalid_symbol(byte, body_len + k);
    last_symbol = byte;
    morsels[morsel_count++] = morsel;
  }

  // A single symbol carries six bits, too few for a byte. Empty input is exempt and decodes to no
  // bytes.
  if (len > 0 && morsel_count < 2) {
    return err(fmt::format("Invalid input length: {}", body_len + morsel_count));
  }
  // Padded forms need a full last group, so "QQ==" passes and "QQ" fails; the other forms refuse
  // any "=".
  if (padded ? (padding_count + morsel_count) % 4 != 0 : padding_count > 0) {
    return err("Invalid padding");
  }

  // Two, three or four symbols carry 12, 18 or 24 bits and so yield one, two or three bytes.
  const std::size_t tail_bytes = morsel_count * 6 / 8;
  // Aligns the symbols at the top of 32 bits, with missing ones as zero. "QQ==" has the values 16
  // and 16 and gives 0x41000000, whose top byte is the decoded "A".
  const uint32_t tail = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
                        (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  // Covers the bits below the decoded bytes. They must be zero, or several texts would decode to
  // the same bytes: "QR==" gives 0x41100000, and the bit left under the mask 0x00FFFFFF gets it
  // refused.
  const uint32_t spare_mask = tail_bytes == 0 ? ~uint32_t{0} : ~uint32_t{0} >> (tail_bytes * 8);
  if ((tail & spare_mask) != 0) {
    return err(fmt::format("Invalid last symbol {}, offset {}.", last_symbol,
                           body_len + morsel_count - 1));
  }
  for (std::size_t b = 0; b < tail_bytes; ++b) {
    out.push_back(static_cast<uint8_t>(tail >> (24 - 8 * b)));
  }
  return out;
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes, Base64Form form) {
  const std::string_view alphabet = is_url_safe(form) ? kUrlSafeAlphabet : kStandardAlphabet;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(alphabet[(group >> 18) & 0x3F]);
    out.push_back(alphabet[(group >> 12) & 0x3F]);
    out.push_back(alphabet[(group >> 6) & 0x3F]);
    out.push_back(alphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One remaining byte becomes two symbols and two become three. The unfilled low bits are zero,
    // as decode demands: 0x41 gives "QQ", then "==" in a padded form.
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(alphabet[(group >> 18) & 0x3F]);
    out.push_back(alphabet[(group >> 12) & 0x3F]);
    if (rest == 2) out.push_back(alphabet[(group >> 6) & 0x3F]);
    if (is_padded(form)) out.append(3 - rest, kPad);
  }
  return out;
}

std::string base64_encode(std::string_view bytes, Base64Form form) {
  return base64_encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), form);
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text, Base64Form form) {
  return decode(text, is_url_safe(form) ? kUrlSafeTable : kStandardTable, is_padded(form));
}

Result<std::vector<uint8_t>> base64_decode_any(std::string_view text) {
  // The alphabets differ only in their last two symbols, so a text that several forms accept
  // decodes to the same bytes in each. "-_8=" fails the first two and succeeds as url_safe, giving
  // 0xFB 0xFF.
  constexpr Base64Form kOrder[] = {Base64Form::standard, Base64Form::standard_no_pad,
                                   Base64Form::url_safe, Base64Form::url_safe_no_pad};
  Result<std::vector<uint8_t>> last = err("");
  for (Base64Form form : kOrder) {
    last = base64_decode(text, form);
    if (last.ok()) break;
  }
  // When all forms fail, the error is that of the last one tried, url_safe_no_pad.
  return last;
}

Result<std::string> base64_decode_any_text(std::string_view text) {
  auto bytes = base64_decode_any(text);
  if (!bytes.ok()) return std::move(bytes).take_error();
  // The bytes are taken over as they are, without a check that they form valid UTF-8.
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace zelvo::platform::codec
