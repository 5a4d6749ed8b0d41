/*
 * Chooses a content type by looking at the bytes first and the path's extension second. Binary
 * signatures are compared at fixed offsets, and markup is recognised after leading white space.
 * The extension lookup has a default, so a type always comes out.
 */
#include "host/content_type.h"

#include <array>
#include <cctype>

namespace zelvo::host {

namespace {

// Compares without regard to case. The casts matter because toupper is undefined for negative char
// values, which bytes from 0x80 up can be.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// An HTML tag opener must be followed by a space or ">" to count.
bool html_tag(std::string_view s) {
  static constexpr std::array<std::string_view, 16> kTags = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
      "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P"};
  for (std::string_view tag : kTags) {
    // The character after the tag keeps "<Below" from matching "<B". Data that ends right after
    // the tag does not count, since there is no such character to look at.
    if (starts_with_ci(s, tag) && s.size() > tag.size() &&
        (s[tag.size()] == ' ' || s[tag.size()] == '>'))
      return true;
  }
  return s.starts_with("<!--");
}

struct Signature {
  size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;
// The sv suffix keeps the NUL bytes inside a magic, where a plain C string would end at the first
// one. The wasm magic is split in two because "\x00a" would be read as a single hex escape,
// swallowing the "a".
constexpr std::array<Signature, 20> kSignatures = {{
    {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {0, "\xff\xd8\xff"sv, "image/jpeg"},
    {0, "BM"sv, "image/bmp"},
    {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    {8, "WEBPVP"sv, "image/webp"},
    {0,
     "\x00"
     "asm"sv,
     "application/wasm"},
    {0, "%PDF-"sv, "application/pdf"},
    {0, "%!PS-Adobe-"sv, "application/postscript"},
    {0, "PK\x03\x04"sv, "application/zip"},
    {0, "\x1f\x8b\x08"sv, "application/x-gzip"},
    {0, "wOFF"sv, "font/woff"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "OggS\x00"sv, "application/ogg"},
    {0, "ID3"sv, "audio/mpeg"},
    {4, "ftyp"sv, "video/mp4"},
    {0, "\xef\xbb\xbf"sv, "text/plain"},
    {0, "\xfe\xff"sv, "text/plain"},
    {0, "\xff\xfe"sv, "text/plain"},
}};

}  // namespace

std::optional<std::string_view> sniff_signature(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    if (bytes.size() >= s.offset + s.magic.size() &&
        bytes.substr(s.offset, s.magic.size()) == s.magic) {
      // The WebP row is the only one at offset 8. Its container starts with "RIFF" and four size
      // bytes, so the marker at offset 8 counts only with that start.
      if (s.offset == 8 && !bytes.starts_with("RIFF")) continue;
      return s.type;
    }
  }
  // Only the markup tests skip white space; the signatures above need their exact offset.
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                              bytes[i] == '\r' || bytes[i] == '\f'))
    ++i;
  std::string_view rest = bytes.substr(i);
  if (html_tag(rest)) return "text/html";
  if (rest.starts_with("<?xml")) return "text/xml";
  return std::nullopt;
}

std::string_view type_for_extension(std::string_view path) {
  // "/app.min.js" gives "js". A path without a dot gives an empty extension and ends at the
  // default. The comparison is case-sensitive, so "JS" does too.
  size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "bin") return "application/octet-stream";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  return "text/html";
}

std::string_view content_type_for(std::string_view path, std::string_view bytes) {
  // An SVG file may open with "<?xml", which sniffing would report as text/xml, so its extension
  // decides.
  if (!path.ends_with(".svg")) {
    auto sniffed = sniff_signature(bytes);
    // "text/plain" comes from a byte order mark alone, which says nothing about the kind of text:
    // a ".css" file that starts with one is still served as text/css.
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return type_for_extension(path);
}

}  // namespace zelvo::host
