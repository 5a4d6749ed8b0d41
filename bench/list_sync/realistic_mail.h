// Messages shaped like a real INBOX for the list benchmark: many senders with plain, quoted and
// encoded-word names, To and Cc lists of varied length, encoded-word subjects in several charsets
// and both encodings, the header lines servers and lists add, and bodies from a short text to
// multipart mail with attachments. The same number always gives the same message.
#pragma once

#include <string>

namespace zelvo::bench {

// The message numbered n (from 1), CRLF line ends. Its subject holds "topic <n % 50>", its date
// moves an hour a step.
std::string realistic_message(int n);

}  // namespace zelvo::bench
