// The message summary (Email) read from one `folderReport` element.
#pragma once

#include <optional>
#include <string_view>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::email {

// No UID gives nothing. Fields in the record's order: uid, folder, from, to, cc, bcc, toList,
// ccList, bccList, subject, date, size, flags, hasAttachment, read, flagged (cc and bcc with
// their lists only when present).
std::optional<Json> summary_from_element(const Element& element, std::string_view folder);

}  // namespace zelvo::engine::email
