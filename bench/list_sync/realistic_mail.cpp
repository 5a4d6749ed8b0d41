/*
 * Builds one complete mail message as text from its number alone. A generator seeded with that
 * number is passed by reference through the helpers that pick people, encode header texts and
 * write the body, so adding or removing a draw changes what follows it in the message. Names and
 * subjects stay in UTF-8 until they are written into a header, where they become plain text or
 * encoded words. The body is made before the last header line, because its kind decides the
 * Content-Type.
 */
#include "realistic_mail.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace zelvo::bench {

namespace {

// Names are picked by index, so reordering or resizing a table changes the messages. The mix
// matters: "Jane" is ASCII, "Zoë" fits ISO-8859-1 and "Łukasz" does not, so together they reach
// each form of header_text.
constexpr std::array<std::string_view, 24> kFirstNames = {
    "Jane",   "John",  "Jürgen", "Zoë",    "François", "Søren", "Łukasz", "María",
    "Oleg",   "Олег",  "Μαρία",  "山田",   "Anna",     "Peter", "Renée",  "José",
    "Ingrid", "Håkon", "Chloé",  "Mehmet", "Ayşe",     "Tomáš", "Sarah",  "Nguyễn"};
constexpr std::array<std::string_view, 20> kLastNames = {
    "Doe",       "Müller",       "Smith",  "Dupont",  "Nørgaard", "Kowalski", "García",
    "Petrov",    "Παπαδοπούλου", "太郎",   "Schmidt", "Brown",    "Lefèvre",  "Ortega",
    "Lindqvist", "Berg",         "Moreau", "Yılmaz",  "Dvořák",   "Walker"};
constexpr std::array<std::string_view, 12> kDomains = {
    "example.com",     "example.org",      "mail.example.net", "corp.example.de",
    "uni.example.edu", "lists.example.io", "example.co.uk",    "shop.example.fr",
    "example.jp",      "team.example.com", "example.ru",       "news.example.org"};
constexpr std::array<std::string_view, 16> kSubjects = {
    "Quarterly report",         "Meeting notes",
    "Invoice attached",         "Your order has shipped",
    "Weekly newsletter",        "Question about the release",
    "Übersicht der Änderungen", "Réunion de l'équipe",
    "Bestellung bestätigt",     "Präsentation für Montag",
    "Отчёт за квартал",         "会議の議事録",
    "Build failed on main",     "Holiday plans",
    "Re-run of the migration",  "Ευχαριστούμε για την παραγγελία"};
// The UTF-8 word "Grüße" is why the text parts declare charset utf-8.
constexpr std::array<std::string_view, 24> kWords = {
    "the",     "report", "attached", "please", "review", "before",   "Monday", "thanks",
    "numbers", "budget", "release",  "change", "server", "meeting",  "notes",  "update",
    "Grüße",   "merci",  "schedule", "draft",  "final",  "customer", "issue",  "results"};
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// splitmix64: a small, well-mixed generator seeded by the message number.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x1234567ULL) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // A number in [low, high].
  size_t between(size_t low, size_t high) { return low + below(high - low + 1); }

 private:
  // Advances by a fixed step on each draw and wraps modulo 2^64, which is well defined for an
  // unsigned type.
  uint64_t state_;
};

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes. The bound is written i + 2
// < size, since size - 2 would wrap around for an empty input.
std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                 (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two bytes remain and are padded to four characters. The single byte 0x41 gives v =
  // 0x410000, indexes 16 and 16, hence "QQ=="; two bytes give three characters and one "=".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Base64 in lines of 76 characters, as mail bodies carry it.
std::string base64_lines(std::string_view bytes) {
  std::string flat = base64(bytes);
  std::string out;
  for (size_t at = 0; at < flat.size(); at += 76) {
    // append stops at the end of flat, so the last line may be shorter; it still gets its CRLF,
    // which the next boundary line relies on.
    out.append(flat, at, 76);
    out += "\r\n";
  }
  return out;
}

// The Q form of an encoded word, without its frame. Everything but ASCII letters, digits and
// spaces is escaped, including "?", "=" and "_", which have a meaning of their own there.
std::string q_encode(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out += '_';
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      out += ch;
    } else {
      // The value is unsigned, so %02X gives exactly two digits, and "=FC" with its terminator
      // fills the four bytes.
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", b);
      out += hex;
    }
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

// The text in ISO-8859-1 when every character fits, else nothing.
bool to_latin1(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size() && b <= 0xC3) {
      out +=
          static_cast<char>(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// A header text as it travels: plain when ASCII (sometimes encoded all the same, as some mailers
// do), else one of the encoded-word forms; long B-encoded texts are split into several words.
std::string header_text(std::string_view text, Random& random) {
  // Drawn before the ASCII test, so both kinds of text use one draw. ASCII stays plain for 0 to 7
  // and goes to the B form for 8 and 9.
  const size_t form = random.below(10);
  if (is_ascii(text) && form < 8) return std::string(text);
  std::string latin1;
  // Text outside ISO-8859-1 falls through to the UTF-8 Q form below, which also takes forms 3 to
  // 5; 6 to 9 reach the B form.
  if (form < 3 && to_latin1(text, latin1)) return "=?ISO-8859-1?Q?" + q_encode(latin1) + "?=";
  if (form < 6) return "=?UTF-8?Q?" + q_encode(text) + "?=";
  // B words of whole characters, at most 30 bytes each, folded between them.
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // The cut moves back while it points at a continuation byte. In "Fwd: Отчёт за квартал" byte
    // 30 is the second half of a letter, so the first word takes 29 bytes. A UTF-8 character has
    // at most four bytes, so valid text always moves forward. Thirty bytes make 40 base64
    // characters, 52 with the frame, within the 75 allowed for an encoded word.
    size_t end = std::min(text.size(), at + 30);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Decoders drop the white space between neighbouring encoded words, so the fold adds nothing
    // to the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

struct Person {
  std::string name;
  std::string email;
};

// One of 3000 people, the first few far more often than the rest.
Person person(Random& random) {
  // The second range includes the first 40 as well, so those get about 26% of the picks: 1/4 + 3/4
  // * 40/3000.
  size_t id = random.below(4) == 0 ? random.below(40) : random.below(3000);
  // Name and domain come from a generator seeded by the id, so a person looks the same in every
  // message and the caller's generator spends just two draws.
  Random own(id + 1000003);
  Person p;
  std::string_view first = kFirstNames[own.below(kFirstNames.size())];
  std::string_view last = kLastNames[own.below(kLastNames.size())];
  p.name = std::string(first) + " " + std::string(last);
  p.email = "user" + std::to_string(id) + "@" + std::string(kDomains[own.below(kDomains.size())]);
  return p;
}

std::string mailbox_text(const Person& p, Random& random) {
  switch (random.below(6)) {
    case 0:
      return p.email;
    case 1:
      // The comma would split the address list if the name were not quoted. A name outside ASCII
      // goes through header_text instead.
      return is_ascii(p.name) ? "\"" + p.name + ", Team\" <" + p.email + ">"
                              : header_text(p.name, random) + " <" + p.email + ">";
    default:
      return header_text(p.name, random) + " <" + p.email + ">";
  }
}

// A list header of `count` people, folded one address a line.
std::string address_header(std::string_view field, size_t count, Random& random) {
  std::string out(field);
  out += ": ";
  for (size_t i = 0; i < count; ++i) {
    // The comma ends the line and the next starts with a space, which marks it as a continuation
    // of the same header.
    if (i > 0) out += ",\r\n ";
    out += mailbox_text(person(random), random);
  }
  out += "\r\n";
  return out;
}

// The size is a minimum: the word that reaches it is finished and a CRLF follows. Lines hold at
// most 72 bytes, counted as bytes, so "Grüße" counts as 7.
std::string words(size_t bytes, Random& random) {
  std::string out;
  size_t line = 0;
  while (out.size() < bytes) {
    std::string_view word = kWords[random.below(kWords.size())];
    if (line + word.size() + 1 > 72) {
      out += "\r\n";
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  out += "\r\n";
  return out;
}

std::string random_bytes(size_t count, Random& random) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count; i += 8) {
    uint64_t v = random.next();
    // Takes the low byte first by shifting, so the result does not depend on the machine's byte
    // order. For a count of 10, the second draw gives two bytes.
    for (size_t k = 0; k < 8 && i + k < count; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
  }
  return out;
}

struct Body {
  std::string content_type;  // the top-level Content-Type field's value
  std::string text;
};

Body body(int n, Random& random) {
  // The underscores cannot occur in the word list or in base64, so no content line can look like a
  // boundary. The "=" is why the boundary parameter is quoted.
  const std::string boundary = "=_part_" + std::to_string(n) + "_" + std::to_string(random.next());
  const std::string text_part =
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  // 50% plain text, 30% text with an HTML copy, 15% attachments (80 to 94) and 5% an inline image
  // (95 to 99).
  const size_t kind = random.below(100);
  Body b;
  if (kind < 50) {
    b.content_type = "text/plain; charset=utf-8";
    b.text = words(random.between(300, 4000), random);
    return b;
  }
  if (kind < 80) {
    b.content_type = "multipart/alternative;\r\n boundary=\"" + boundary + "\"";
    std::string text = words(random.between(500, 4000), random);
    b.text = "--" + boundary + "\r\n" + text_part + text + "--" + boundary +
             "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
             "</p></body></html>\r\n--" + boundary + "--\r\n";
    return b;
  }
  const bool related = kind >= 95;
  b.content_type = std::string(related ? "multipart/related" : "multipart/mixed") +
                   ";\r\n boundary=\"" + boundary + "\"";
  b.text = "--" + boundary + "\r\n" + text_part + words(random.between(200, 2000), random);
  const size_t parts = related ? 1 : random.between(1, 3);
  for (size_t i = 0; i < parts; ++i) {
    const std::string name = "file-" + std::to_string(n) + "-" + std::to_string(i);
    b.text += "--" + boundary + "\r\n";
    b.text += related ? "Content-Type: image/png\r\nContent-ID: <" + name +
                            "@bench.example>\r\nContent-Disposition: inline\r\n"
                      : "Content-Type: application/pdf; name=\"" + name +
                            ".pdf\"\r\nContent-Disposition: attachment; filename=\"" + name +
                            ".pdf\"\r\n";
    b.text += "Content-Transfer-Encoding: base64\r\n\r\n";
    // Sizes are before encoding: 60000 bytes become 80000 characters in 1053 lines, 82106 bytes
    // with the line ends.
    b.text += base64_lines(random_bytes(random.between(2000, 60000), random));
  }
  b.text += "--" + boundary + "--\r\n";
  return b;
}

}  // namespace

std::string realistic_message(int n) {
  Random random(static_cast<uint64_t>(n));
  std::time_t when = 1500000000 + static_cast<std::time_t>(n) * 3600;
  std::tm tm{};
  gmtime_r(&when, &tm);
  char date[64];
  // %a and %b follow the process locale; mail dates need the English names of the C locale. The
  // fixed +0000 matches gmtime_r.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);

  const Person sender = person(random);
  std::string subject(kSubjects[random.below(kSubjects.size())]);
  // Topics run from 0 to 49, so a search for "topic 17" finds numbers 17, 67, 117 and so on, one
  // in fifty.
  subject += " (topic " + std::to_string(n % 50) + ", no. " + std::to_string(n) + ")";
  // Kept for the reply headers further down: 0 to 2 mean a reply, and 5 to 9 leave the subject
  // without a prefix.
  const size_t prefix = random.below(10);
  if (prefix < 3) subject = "Re: " + subject;
  if (prefix == 3) subject = "Fwd: " + subject;
  if (prefix == 4) subject = "AW: " + subject;

  std::string m;
  m += "Return-Path: <" + sender.email + ">\r\n";
  m += "Received: from mx" + std::to_string(random.below(9)) +
       ".example.net (mx.example.net [192.0.2." + std::to_string(random.below(250)) +
       "])\r\n\tby imap.example.org with ESMTPS id " + std::to_string(random.next()) +
       "\r\n\tfor <bench@example.org>; " + date + "\r\n";
  m += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=mail;\r\n"
       "\th=from:to:cc:subject:date:message-id;\r\n\tb=" +
       base64(random_bytes(96, random)) + "\r\n";
  m += std::string("Date: ") + date + "\r\n";
  m += "From: " + mailbox_text(sender, random) + "\r\n";
  m += address_header("To", random.between(1, 3), random);
  if (random.below(100) < 45) m += address_header("Cc", random.between(1, 12), random);
  m += "Subject: " + header_text(subject, random) + "\r\n";
  m += "Message-ID: <" + std::to_string(n) + "." + std::to_string(random.next()) +
       "@bench.example>\r\n";
  if (prefix < 3 && n > 1) {
    m += "In-Reply-To: <" + std::to_string(n - 1) + "@bench.example>\r\nReferences: <" +
         std::to_string(n - 1) + "@bench.example>\r\n";
  }
  if (random.below(5) == 0) {
    m += "List-Id: Team news <news.lists.example.io>\r\nList-Unsubscribe: "
         "<mailto:leave@lists.example.io>\r\n";
  }
  m += "X-Mailer: Bench Mailer 4.2\r\nMIME-Version: 1.0\r\n";
  // Comes after the other headers have made their draws; the empty line written next ends the
  // header block.
  Body b = body(n, random);
  m += "Content-Type: " + b.content_type + "\r\n\r\n";
  m += b.text;
  return m;
}

}  // namespace zelvo::bench
