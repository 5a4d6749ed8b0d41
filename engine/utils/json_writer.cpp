/*
 * Appends JSON text straight to a caller's string. The object writer opens the brace when
 * constructed and closes it when destroyed, so the text is complete only after the writer has gone
 * out of scope. Each field call writes the comma, the key and the value in one go, and strings
 * pass through append_json_string, which escapes them and repairs broken UTF-8.
 */
#include "engine/utils/json_writer.h"

#include "engine/utils/utf8.h"

namespace zelvo::engine::utils {
namespace {

// The length of the longest start of a well-formed sequence at `i` (at least 1): a broken
// sequence counts as one replacement character, as nlohmann-json's writer counts it.
std::size_t maximal_subpart(std::string_view text, std::size_t i) {
  // `low` and `high` bound the second byte only. They rule out overlong forms (E0, F0), surrogates
  // (ED) and codes above U+10FFFF (F4). E2 82 at the end of the text gives 2, one replacement for
  // both bytes; E0 80 gives 1, so the 80 is then replaced on its own.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t length = 1;
  for (std::size_t k = 1; k <= need && i + k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if (c < low || c > high) break;
    // From the third byte on, the full continuation range applies again.
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return length;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const DecodedChar d = decode_utf8(text, i);
      if (d.valid) {
        out.append(text.substr(i, d.length));
        i += d.length;
      } else {
        out += "\xEF\xBF\xBD";
        // decode_utf8 reports length 1 for any broken sequence, so the number of bytes to skip is
        // worked out separately.
        i += maximal_subpart(text, i);
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void JsonObjectWriter::key(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  append_json_string(out_, key);
  out_ += ':';
}

void JsonObjectWriter::field(std::string_view k, std::string_view value) {
  key(k);
  append_json_string(out_, value);
}

void JsonObjectWriter::field(std::string_view k, std::int64_t value) {
  key(k);
  out_ += std::to_string(value);
}

// A string literal converts to bool more readily than to string_view; the header's const char*
// overload keeps literals from ending up here.
void JsonObjectWriter::field(std::string_view k, bool value) {
  key(k);
  out_ += value ? "true" : "false";
}

void JsonObjectWriter::field(std::string_view k, const std::vector<std::string>& values) {
  key(k);
  out_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out_ += ',';
    append_json_string(out_, values[i]);
  }
  out_ += ']';
}

// The value is neither checked nor escaped, so it must be one complete JSON value.
void JsonObjectWriter::raw_field(std::string_view k, std::string_view json) {
  key(k);
  out_ += json;
}

}  // namespace zelvo::engine::utils
