// A diagnostic PROPFIND of the page's choosing, sent with an account's credentials, answered with
// the raw exchange.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "base/expected.h"
#include "dav/caldav_adapter.h"
#include "records/account_config.h"

namespace zelvo::dav {

// The default body: the properties the calendar list asks for.
extern const char* const kDebugPropfindBody;

// One PROPFIND to `url` (Depth `depth` or "1", `body` or the default) on a client of its own, with
// the account's stored bearer token or else Basic authorization; every status is an answer:
// {"request_body", "response_body", "status"}. The credentials go only to the origins of the
// account's CalDAV and CardDAV URLs or where its adapter may send them; any other URL is refused
// before anything is sent. Errors: that refusal, or the HTTP client's text.
Result<nlohmann::json> debug_propfind(const records::AccountConfig& config,
                                      const CalDavAdapter* adapter, const std::string& url,
                                      const std::optional<std::string>& depth,
                                      const std::optional<std::string>& body);

}  // namespace zelvo::dav
