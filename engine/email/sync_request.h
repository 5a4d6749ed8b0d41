// The machine-readable part of a sharing mail (an application/zelvo+xml part): {title, request,
// params}, present only when params is not empty.
#pragma once

#include <optional>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::email {

std::optional<Json> sync_request_of(const Element& part);

}  // namespace zelvo::engine::email
