// The full message read from the answer elements of `folderRead`.
#pragma once

#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::email {

Json full_message(const std::vector<Element>& answer, std::string_view folder,
                  std::string_view uid);

}  // namespace zelvo::engine::email
