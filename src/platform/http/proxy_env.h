// The proxy for a request, chosen from the environment as other HTTP clients do: the scheme's
// own variable (http_proxy / HTTP_PROXY, https_proxy / HTTPS_PROXY), else all_proxy /
// ALL_PROXY; hosts listed in no_proxy / NO_PROXY go direct. The lower-case name wins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform::http {

// Reads one environment variable; absent and empty both mean "not set".
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_env(const char* name);

struct ProxyChoice {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // the hosts that bypass the proxy, as the environment lists them
};

// HTTP_PROXY in capitals is not used when REQUEST_METHOD is set: under CGI a client's "Proxy:"
// request header arrives as that variable.
ProxyChoice proxy_for_scheme(std::string_view scheme, const EnvLookup& env);

}  // namespace zelvo::platform::http
