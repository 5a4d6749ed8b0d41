/*
 * Folds the untagged responses of one command into a status record, in the order they came, so a
 * later usable value replaces an earlier one. Responses that match no branch are skipped, and what
 * the server did not mention keeps its default. Whether the mailbox is read-only comes from the
 * tagged completion instead.
 */
#include "platform/imap/mailbox_status.h"

#include <cstdint>

namespace zelvo::platform::imap {

namespace {

std::vector<std::string> texts_of(const Value& list) {
  std::vector<std::string> out;
  for (const auto& v : list.items) {
    if (v.is_text()) {
      out.push_back(v.text);
    }
  }
  return out;
}

// A number beyond 32 bits counts as absent instead of being cut: 4294967296 gives nullopt, not 0.
std::optional<uint32_t> u32(std::optional<uint64_t> n) {
  if (!n || *n > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*n);
}

}  // namespace

MailboxStatus mailbox_status_from(const CommandResult& result) {
  MailboxStatus s;
  for (const auto& r : result.untagged) {
    if (r.number && r.is("EXISTS")) {
      s.exists = *r.number;
    } else if (r.number && r.is("RECENT")) {
      s.recent = *r.number;
    } else if (r.is("FLAGS") && !r.data.empty() && r.data[0].is_list()) {
      s.flags = texts_of(r.data[0]);
    } else if (r.is("OK") && r.code) {
      // A response carries at most one code, so the names are tried in turn and the first match
      // ends the chain.
      if (auto validity = code_number(r, "UIDVALIDITY")) {
        s.uid_validity = u32(validity);
      } else if (auto next = code_number(r, "UIDNEXT")) {
        s.uid_next = u32(next);
      } else if (auto modseq = code_number(r, "HIGHESTMODSEQ")) {
        s.highest_modseq = modseq;
      } else if (r.code->name == "PERMANENTFLAGS" && !r.code->args.empty() &&
                 r.code->args[0].is_list()) {
        s.permanent_flags = texts_of(r.code->args[0]);
      }
    }
  }
  // The parser stores code names in upper case, so a plain comparison is enough.
  s.read_only = result.completion.code && result.completion.code->name == "READ-ONLY";
  return s;
}

}  // namespace zelvo::platform::imap
