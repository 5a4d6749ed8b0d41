// Numbers in JSON text, read or skipped by one grammar.
#pragma once

#include "records/json_reader.h"
#include "records/json_text_cursor.h"

namespace zelvo::records {

// A number, from its first byte (a minus sign or a digit). Integers stay exact while they fit
// 64 bits; the rest becomes a double.
ReadStatus read_number_text(TextCursor& c, Number& out);

// The same grammar with the value kept nowhere, for a value of an undeclared key: a number too
// large for a double is no error, and text that ends inside the number is an invalid number.
ReadStatus skip_number_text(TextCursor& c);

}  // namespace zelvo::records
