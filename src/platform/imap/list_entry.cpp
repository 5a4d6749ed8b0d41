/*
 * Turns a parsed LIST or LSUB response into a mailbox entry once its first three values have the
 * right shape; further values are ignored.
 */
#include "platform/imap/list_entry.h"

namespace zelvo::platform::imap {

std::optional<ListEntry> list_entry_from(const Response& r) {
  // The size test stands before the indexing, so data[0] to data[2] exist when they are read.
  if (r.kind != Response::Kind::Untagged || !(r.is("LIST") || r.is("LSUB")) || r.data.size() < 3 ||
      !r.data[0].is_list() || !(r.data[1].is_nil() || r.data[1].is_text()) ||
      !r.data[2].is_text()) {
    return std::nullopt;
  }
  ListEntry e;
  for (const auto& a : r.data[0].items) {
    if (a.is_text()) {
      e.attributes.push_back(a.text);
    }
  }
  if (!r.data[1].is_nil()) {
    e.delimiter = r.data[1].text;
  }
  e.name = r.data[2].text;
  return e;
}

}  // namespace zelvo::platform::imap
