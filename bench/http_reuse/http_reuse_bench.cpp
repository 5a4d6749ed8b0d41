// HTTPS requests to a local server, one after the other: on one shared client, whose idle
// connection is reused, and on a new client per request, which connects and handshakes anew.
// Usage: http_reuse_bench [requests]   (default 300)
// Prints: https_shared_client_ms_per_request, https_new_client_ms_per_request,
//         connection_reuse_speedup (new / shared).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "integration/proxy/test_http_server.h"
#include "platform/http/http_client.h"

namespace {

using zelvo::platform::http::Client;
using zelvo::platform::http::Request;
using Clock = std::chrono::steady_clock;

// Milliseconds per request for `count` requests, each sent on the client `client_for` gives.
template <class ClientFor>
double ms_per_request(int count, const std::string& url, ClientFor client_for) {
  Request request;
  request.url = url;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto reply = client_for().send(request);
    if (!reply.ok() || reply->status != 200) {
      std::fprintf(stderr, "request failed: %s\n", reply.ok() ? "status" : reply.error().c_str());
      std::exit(1);
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  return elapsed.count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 300;
  zelvo::test::TestHttpServer server;
  if (auto error = server.start(ZELVO_SOURCE_DIR)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(proxy);
  }
  const std::string url = server.https("/status/200");

  Client shared;
  ms_per_request(5, url, [&]() -> Client& { return shared; });  // warm-up
  const double shared_ms = ms_per_request(count, url, [&]() -> Client& { return shared; });
  std::unique_ptr<Client> fresh;
  const double new_ms = ms_per_request(count, url, [&]() -> Client& {
    fresh = std::make_unique<Client>();
    return *fresh;
  });

  std::printf("https_shared_client_ms_per_request: %.3f\n", shared_ms);
  std::printf("https_new_client_ms_per_request: %.3f\n", new_ms);
  std::printf("connection_reuse_speedup: %.2f\n", new_ms / shared_ms);
  return 0;
}
