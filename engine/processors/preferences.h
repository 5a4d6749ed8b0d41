// The user's server preferences as the page reads and writes them: the preferences answer, the
// favourite mailboxes, the message labels, the directory books and the server's dictionary
// notation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::processors {

// {prefs, mailboxesSort} from the first `prefs` element.
Json prefs_response(const std::vector<Element>& answer);
// The `key` values of the favourites element's `subKey` elements, in order.
Json favorites_from(const std::vector<Element>& answer);
Result<std::string> favorites_xml(const Json& paths);
// Flag → {color, title}.
Json message_tags_from(const Element& element);
Result<std::string> message_tags_xml(const Json& labels);
// [{baseDN, name}]: the DirectoryBooks entries, and "$domain$" "(My Domain)" when EnableDomainBooks
// is "YES".
Json directory_books(const std::vector<Element>& answer);
// {"INBOX"=(#1069,#1117);} → {"INBOX": [1069, 1117]}; unquoted names are skipped.
Json zqk_dictionary(std::string_view text);

}  // namespace zelvo::engine::processors
