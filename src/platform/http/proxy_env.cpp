/*
 * Picks a proxy and a bypass list by asking a lookup callback for variables in a fixed order. The
 * first answer that holds a value wins, and both results stay empty strings when nothing is set.
 * process_env has the signature that the callback needs.
 */
#include "platform/http/proxy_env.h"

#include <cstdlib>

namespace zelvo::platform::http {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

ProxyChoice proxy_for_scheme(std::string_view scheme, const EnvLookup& env) {
  ProxyChoice choice;
  std::optional<std::string> proxy;
  if (scheme == "http") {
    proxy = env("http_proxy");
    if (!proxy && !env("REQUEST_METHOD")) proxy = env("HTTP_PROXY");
  } else if (scheme == "https") {
    proxy = env("https_proxy");
    if (!proxy) proxy = env("HTTPS_PROXY");
  }
  // A scheme other than http and https arrives here without a proxy, so just this pair applies to
  // it.
  if (!proxy) proxy = env("all_proxy");
  if (!proxy) proxy = env("ALL_PROXY");
  if (proxy) choice.proxy = *proxy;
  auto no_proxy = env("no_proxy");
  if (!no_proxy) no_proxy = env("NO_PROXY");
  if (no_proxy) choice.no_proxy = *no_proxy;
  return choice;
}

}  // namespace zelvo::platform::http
