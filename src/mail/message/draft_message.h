// The text of a saved draft: an RFC 822 message written directly (no MIME builder), with both
// bodies always present as base64 parts of a multipart/alternative, attachments in a
// multipart/mixed around it, and a Bcc header (a draft keeps its blind copies).
//
// Page text never ends a header line early: subjects, display names and file names holding
// control characters travel as encoded words, a content type holding one is replaced by
// "text/plain; charset=utf-8", and line breaks inside addresses become blanks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "records/mail_records.h"

namespace zelvo::mail {

// The time of a draft as nanoseconds since the Unix epoch (wrapping modulo 2^64; 0 before the
// epoch). Boundaries and the message id are made from it.
uint64_t draft_timestamp(std::chrono::system_clock::time_point now);

// "Tue, 5 Mar 2024 08:07:03 +0000": the time in UTC, English names.
std::string draft_date_text(std::chrono::system_clock::time_point now);

// "<{ts in hex}.{domain}@zelvo-all>", the domain being the text of `from_email` after its first "@"
// up to the next "@" or the end ("local" when it holds no "@").
std::string draft_message_id(uint64_t ts, std::string_view from_email);

// Printable ASCII without "=" and "?" unchanged; anything else one "=?UTF-8?B?...?=" word.
std::string encode_header_word(std::string_view text);

// A display name as a header carries it: an encoded word when encode_header_word makes one; a
// quoted string (with " and \ escaped) when it holds a character that would end or split the
// name, such as the comma of "Smith, Jo"; else unchanged.
std::string display_name_text(std::string_view name);

// "email" alone, or "name <email>" with the name as display_name_text gives it.
std::string address_text(const records::Address& address);

// Each address as address_text gives it, joined by ", ".
std::string format_address_list(const std::vector<records::Address>& list);

// The text in lines of 76 characters joined by CRLF (none after the last).
std::string base64_crlf_lines(std::string_view text);

// The whole draft. The only failure: a "message/rfc822" attachment whose base64 (standard
// alphabet, padded) does not decode, "attachment decode: {}".
Result<std::string> build_draft_message(const records::SendRequest& request, uint64_t ts,
                                        std::string_view date);

}  // namespace zelvo::mail
