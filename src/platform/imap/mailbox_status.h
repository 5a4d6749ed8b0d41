// What SELECT and EXAMINE tell about the opened mailbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imap/command_result.h"

namespace zelvo::platform::imap {

struct MailboxStatus {
  uint32_t exists = 0;
  uint32_t recent = 0;
  std::optional<uint32_t> uid_validity;
  std::optional<uint32_t> uid_next;
  std::optional<uint64_t> highest_modseq;
  std::vector<std::string> flags;            // from the FLAGS response
  std::vector<std::string> permanent_flags;  // from the PERMANENTFLAGS code
  bool read_only = false;                    // the completion carried [READ-ONLY]
};

MailboxStatus mailbox_status_from(const CommandResult& result);

}  // namespace zelvo::platform::imap
