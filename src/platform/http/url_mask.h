// A URL as it may appear in an error text: the parts that commonly carry secrets are masked, since
// error texts reach the page and its logs.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::platform::http {

// The URL with its user information ("user:password@") replaced by "***@" and the value of each
// query field whose name looks like a secret's replaced by "***": names holding (ASCII case
// ignored) token, secret, pass, pwd, key, auth, sig, session, credential or ticket, and the name
// sid. Scheme, host, port, path, the other fields and the fragment stay as they are.
std::string masked_url(std::string_view url);

}  // namespace zelvo::platform::http
