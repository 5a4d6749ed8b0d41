#include "mail/imap/decode.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "base/hex.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "mail/message/mime_parts.h"

namespace zelvo::mail {

namespace {

std::string_view flag_name(std::string_view flag) {
  if (flag == "\\Seen") return "Seen";
  if (flag == "\\Answered") return "Answered";
  if (flag == "\\Flagged") return "Flagged";
  if (flag == "\\Deleted") return "Deleted";
  if (flag == "\\Draft") return "Draft";
  if (flag == "\\Recent") return "Recent";
  if (flag == "\\*") return "MayCreate";
  return flag;
}

// The words of `text` (split at white space) joined by single spaces.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    if (base::is_white_space_at(text, i, length)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) {
        out += ' ';
        pending_space = false;
      }
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string address_name(const platform::imap::Value& v) {
  if (!v.is_text()) {
    return "";
  }
  std::string name = decode_header_words(base::utf8_lossy(v.text));
  for (char& ch : name) {
    if (ch == '"' || ch == ',' || ch == ':' || ch == ';' || ch == '<' || ch == '>' || ch == '\\') {
      ch = ' ';
    }
  }
  name = collapse_white_space(name);
  if (name.find('@') != std::string::npos) {
    return "";
  }
  return name;
}

std::string text_or_empty(const platform::imap::Value& v) {
  return v.is_text() ? base::utf8_lossy(v.text) : "";
}

bool is_linear_white_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

struct EncodedWord {
  std::string charset;  // without an RFC 2231 language suffix
  std::string bytes;    // the decoded octets, still in that charset
  size_t end;           // just after the closing "?="
};

std::string q_decode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    char ch = encoded[i];
    if (ch == '_') {
      out += ' ';
    } else if (ch == '=' && i + 2 < encoded.size() && base::hex_value(encoded[i + 1]) >= 0 &&
               base::hex_value(encoded[i + 2]) >= 0) {
      out +=
          static_cast<char>(base::hex_value(encoded[i + 1]) * 16 + base::hex_value(encoded[i + 2]));
      i += 2;
    } else {
      out += ch;
    }
  }
  return out;
}

// Each word is decoded on its own (GMime 3.2.13 joins adjacent words before decoding and loses
// everything after the first word's padding); missing padding is supplied.
std::string b_decode(std::string_view encoded) {
  std::string padded(encoded.substr(0, encoded.find('=')));
  padded.append((4 - padded.size() % 4) % 4, '=');
  std::string out(padded.size() * 3 / 4 + 3, '\0');
  gint state = 0;
  guint save = 0;
  size_t n = g_base64_decode_step(padded.data(), padded.size(),
                                  reinterpret_cast<guchar*>(out.data()), &state, &save);
  out.resize(n);
  return out;
}

// The encoded word "=?charset?B|Q?text?=" starting at text[pos], if one does.
std::optional<EncodedWord> encoded_word_at(std::string_view text, size_t pos) {
  if (text.compare(pos, 2, "=?") != 0) {
    return std::nullopt;
  }
  size_t q1 = text.find('?', pos + 2);
  if (q1 == std::string_view::npos || q1 == pos + 2 || q1 + 2 >= text.size() ||
      text[q1 + 2] != '?') {
    return std::nullopt;
  }
  char encoding = text[q1 + 1];
  if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') {
    return std::nullopt;
  }
  size_t data_start = q1 + 3;
  size_t close = text.find("?=", data_start);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view charset = text.substr(pos + 2, q1 - pos - 2);
  std::string_view data = text.substr(data_start, close - data_start);
  for (char ch : charset) {
    if (is_linear_white_space(ch)) {
      return std::nullopt;
    }
  }
  for (char ch : data) {
    if (is_linear_white_space(ch)) {
      return std::nullopt;
    }
  }
  charset = charset.substr(0, charset.find('*'));
  EncodedWord w;
  w.charset = std::string(charset);
  w.bytes = encoding == 'B' || encoding == 'b' ? b_decode(data) : q_decode(data);
  w.end = close + 2;
  return w;
}

// The octets of `charset` as UTF-8; an unknown charset or bytes that do not convert are read as
// UTF-8 with invalid sequences replaced.
std::string to_utf8(const std::string& charset, const std::string& bytes) {
  if (g_ascii_strcasecmp(charset.c_str(), "utf-8") == 0 ||
      g_ascii_strcasecmp(charset.c_str(), "utf8") == 0) {
    return base::utf8_lossy(bytes);
  }
  // Each ISO-8859-1 byte is the code point of its value, as iconv converts it; done here because
  // opening a converter costs more than the conversion of a header word.
  if (g_ascii_strcasecmp(charset.c_str(), "iso-8859-1") == 0) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
      if (ch == '\0') break;  // the converted text ends at a NUL, as a C string does
      base::append_utf8(out, static_cast<unsigned char>(ch));
    }
    return out;
  }
  ensure_gmime_ready();
  iconv_t cd = g_mime_iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return base::utf8_lossy(bytes);
  }
  char* converted = g_mime_iconv_strndup(cd, bytes.data(), bytes.size());
  g_mime_iconv_close(cd);
  if (converted == nullptr) {
    return base::utf8_lossy(bytes);
  }
  std::string out = base::utf8_lossy(converted);
  g_free(converted);
  return out;
}

}  // namespace

std::vector<records::Address> envelope_addresses(const platform::imap::Value& list) {
  std::vector<records::Address> out;
  if (!list.is_list()) {
    return out;
  }
  for (const auto& entry : list.items) {
    if (!entry.is_list() || entry.items.size() < 4) {
      continue;
    }
    records::Address a;
    a.name = address_name(entry.items[0]);
    a.email = text_or_empty(entry.items[2]);
    std::string host = text_or_empty(entry.items[3]);
    if (!host.empty()) {
      a.email += '@' + host;
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<std::string> fetch_flag_names(const platform::imap::Response& fetch) {
  std::vector<std::string> out;
  if (fetch.kind != platform::imap::Response::Kind::Untagged || !fetch.is("FETCH") ||
      fetch.data.empty() || !fetch.data[0].is_list()) {
    return out;
  }
  const auto& items = fetch.data[0].items;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!items[i].is_atom("FLAGS") || !items[i + 1].is_list()) {
      continue;
    }
    for (const auto& flag : items[i + 1].items) {
      if (flag.is_text()) {
        out.emplace_back(flag_name(flag.text));
      }
    }
  }
  return out;
}

std::string decode_header_words(std::string_view text) {
  if (text.find("=?") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  // Bytes of consecutive encoded words in one charset, converted together so that a character
  // split between two words comes out whole.
  std::string run_charset;
  std::string run_bytes;
  auto flush_run = [&] {
    if (!run_charset.empty()) {
      out += to_utf8(run_charset, run_bytes);
      run_charset.clear();
      run_bytes.clear();
    }
  };
  size_t pos = 0;
  // The word found at `pos` by the look past white space of the word before, if any.
  std::optional<EncodedWord> found;
  while (pos < text.size()) {
    std::optional<EncodedWord> word =
        found ? std::exchange(found, std::nullopt) : encoded_word_at(text, pos);
    if (!word) {
      flush_run();
      size_t next = text.find("=?", pos + 1);
      size_t end = next == std::string_view::npos ? text.size() : next;
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    if (word->charset != run_charset) {
      flush_run();
      run_charset = word->charset;
    }
    run_bytes += word->bytes;
    pos = word->end;
    // White space between two encoded words is no part of the text.
    size_t after_space = pos;
    while (after_space < text.size() && is_linear_white_space(text[after_space])) {
      ++after_space;
    }
    if (after_space > pos) {
      found = encoded_word_at(text, after_space);
      if (found) pos = after_space;
    }
  }
  flush_run();
  return out;
}

}  // namespace zelvo::mail
