// The values that cross the HTTP client's interface: a request, its reply, and a failure by kind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The value of the first header of that name (compared without letter case).
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

struct Request {
  std::string method = "GET";  // sent as given; must be an HTTP token
  std::string url;             // absolute http or https URL
  Headers headers;             // sent in this order, after the client's Host and Accept
  std::optional<std::string> body;
  // From the start of connecting until the whole reply body is read, redirects included.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct Response {
  long status = 0;
  Headers headers;   // of the final reply, in the order received
  std::string body;  // the bytes as the server sent them (no content decoding)
  std::string url;   // where the final reply came from, after redirects
};

enum class FailureKind {
  kBuilder,   // the request cannot be made: bad URL, scheme, method or header
  kSend,      // name lookup, connect, TLS, or the time limit before the reply head
  kBody,      // reading the reply body failed or the time limit ran out during it
  kRedirect,  // the redirect chain could not be followed
};

struct Failure {
  FailureKind kind;
  std::string message;  // "<kind> for url (<url>)", then ": " and the cause when known
};

// The words that open a failure's message for its kind.
std::string_view failure_kind_text(FailureKind kind);

}  // namespace zelvo::platform::http
