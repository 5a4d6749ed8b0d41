// Strings in JSON text, read or skipped by one grammar.
#pragma once

#include <string>

#include "records/json_reader.h"
#include "records/json_text_cursor.h"

namespace zelvo::records {

// A string, after its opening quotation mark: its escapes decoded, the result checked to be valid
// UTF-8.
ReadStatus read_string_text(TextCursor& c, std::string& out);

// The same grammar with the text kept nowhere, for a key or value of an undeclared key: only the
// escapes are checked (a lone surrogate or invalid UTF-8 there is no error).
ReadStatus skip_string_text(TextCursor& c);

}  // namespace zelvo::records
