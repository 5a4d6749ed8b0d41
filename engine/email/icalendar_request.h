// An invitation carried by a message: the first text/calendar part whose vCalendar has the method
// REQUEST, PUBLISH or REPLY and a vtodo or vevent with a uid or summary.
#pragma once

#include <optional>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::email {

// `part` is the text/calendar MIME element (or any element holding the vCalendar); `enclosing` is
// the multipart around it, whose other parts become attachmentParts.
std::optional<Json> icalendar_request_of(const Element& part, const Element* enclosing);

// "MAILTO:a@x" (any case) gives "a@x".
std::string strip_mailto(std::string_view address);

}  // namespace zelvo::engine::email
