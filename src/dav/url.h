// Building the URLs of CalDAV and CardDAV requests from a server's hrefs and from collection URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::dav {

// An absolute URL for a server's href: an href starting with "http://" or "https://" as it is;
// otherwise the href resolved against `base` as a URL reference (dot segments removed, scheme and
// host in lower case, unsafe characters percent-encoded); when that fails, the base's origin plus
// an href starting with "/", else the base and the href joined with one "/".
std::string resolve_href(std::string_view base, std::string_view href);

// The base without its trailing "/" characters, one "/", and the name without its leading ones.
std::string join_url_path(std::string_view base, std::string_view name);

// A resource name made safe as one path segment: every byte but ASCII letters, digits, "-", ".",
// "_", "~" and "@" percent-encoded, so that a name cannot leave its collection ("/", "..", "?",
// "#") or change the request.
std::string encode_path_segment(std::string_view name);

// "scheme://host:port" with scheme and host in lower case and the port always written, for an
// absolute http or https URL; nothing for anything else.
std::optional<std::string> url_origin(std::string_view url);

}  // namespace zelvo::dav
