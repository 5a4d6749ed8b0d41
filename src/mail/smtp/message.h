// The message that sending submits, built with GMime from a SendRequest: From, To and Cc headers,
// the subject, a Date, a Message-Id and MIME-Version, a multipart/alternative body (the text part,
// then the HTML part when there is HTML), and a multipart/mixed around it when there are
// attachments; a reply names what it answers in In-Reply-To and References. Bcc recipients go into
// the envelope only, never into the text.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "mail/smtp/transport.h"
#include "records/mail_records.h"

namespace zelvo::mail {

struct SmtpMessage {
  std::string text;  // the whole message with CRLF line ends, as submitted and copied to Sent
  SmtpEnvelope envelope;
};

// Errors: "Invalid from: {}", "Invalid to: {}", "Invalid cc: {}", "Invalid bcc: {}" (an entry that
// is not one mailbox), "Attachment decode: {}" (base64 in none of the four forms), "Build: {}"
// (no recipient at all).
Result<SmtpMessage> build_smtp_message(const records::SendRequest& request);

// The address checks of build_smtp_message alone, with its texts: From, then each of To, Cc and
// Bcc must be one mailbox. No recipient at all is no error here.
Status check_addresses(const records::SendRequest& request);

// Whether a content type reads as "type/subtype" (tokens), optionally followed by parameters, with
// no control character anywhere.
bool readable_content_type(std::string_view text);

}  // namespace zelvo::mail
