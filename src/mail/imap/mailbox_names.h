// IMAP mailbox names: servers send them in modified UTF-7 (RFC 3501 section 5.1.3), and every mail
// operation takes them back in that raw form; only display names and name-based matching decode
// them.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::mail {

// What a segment that does not decode (bad base64, an unpaired surrogate) becomes.
enum class BadSegment {
  Drop,     // left out of the decoded name
  KeepRaw,  // kept as sent, from the "&" through the "-"
};

// The name as ordinary UTF-8 text: "&-" is "&", "&...-" a base64 segment of UTF-16 (with "," for
// "/"), everything else stays. An "&" with no "-" after it keeps the rest of the name as it is.
// Never fails.
std::string decode_mailbox_name(std::string_view raw, BadSegment bad = BadSegment::Drop);

// The name as the server takes it: a name of ASCII characters only is taken as a raw server name
// and stays as it is; a name holding other UTF-8 text (typed by the user) is encoded in modified
// UTF-7, "&" becoming "&-" and every run of other characters an "&...-" segment of UTF-16 in
// base64 with "," for "/". Servers without UTF8=ACCEPT refuse raw UTF-8 in a name. Bytes that
// are not UTF-8 are encoded as U+FFFD.
std::string encode_mailbox_name(std::string_view name);

// Full Unicode lower-casing of UTF-8 text; invalid UTF-8 is lower-cased in its ASCII letters only.
std::string unicode_lower(std::string_view text);

}  // namespace zelvo::mail
