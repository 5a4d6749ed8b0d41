// FETCH data turned into the fields of the mail records, the same wherever a message is shown:
// ENVELOPE address lists, FLAGS names and RFC 2047 encoded words in header texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/imap/response.h"
#include "platform/imap/value.h"
#include "records/mail_records.h"

namespace zelvo::mail {

// One Address per entry of an ENVELOPE address list (NIL gives none). The name is decoded,
// stripped of the characters " , : ; < > \ and of surplus white space, and dropped when it holds
// an at sign; the email is mailbox@host, or the mailbox alone without a host. Group markers are
// entries like the others.
std::vector<records::Address> envelope_addresses(const platform::imap::Value& list);

// The flags of every FLAGS item of one FETCH response, in order: \Seen, \Answered, \Flagged,
// \Deleted, \Draft and \Recent lose their backslash, \* becomes MayCreate, any other text (also a
// system flag in other letter case) stays as it is.
std::vector<std::string> fetch_flag_names(const platform::imap::Response& fetch);

// The text with its RFC 2047 encoded words (=?charset?B|Q?...?=) decoded to UTF-8, as a Subject
// header reads: white space between two encoded words is dropped, consecutive words of one charset
// are converted together (a character may be split between them), and an unknown charset or
// bytes that do not convert are read as UTF-8 with invalid sequences replaced. Everything else,
// and a text without "=?", stays as it is.
std::string decode_header_words(std::string_view text);

}  // namespace zelvo::mail
