// Conversation threads: messages grouped by normalised subject, split where two consecutive
// messages lie more than 30 days apart, newest thread first.
#pragma once

#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::email {

// `emails` is a list of message summaries (each kept unchanged inside its thread).
Result<Json> build_threads(const Json& emails);
// Puts the message into the thread of its subject that lies within 30 days of it, else a new one.
Result<Json> add_to_threads(const Json& threads, const Json& email);
// Removes the message with that uid and folder; a thread left empty is dropped.
Result<Json> remove_from_threads(const Json& threads, std::string_view uid,
                                 std::string_view folder);

}  // namespace zelvo::engine::email
