/*
 * Fetches a URL in a blocking call and passes the body on in one of three ways: to the viewer, as
 * base64, or to a file the user picked. The body is held in memory as a whole before it is used,
 * so a failed transfer leaves no partial file at the chosen place.
 */
#include "files/downloads.h"

#include <fmt/format.h>

#include <chrono>

#include "files/io.h"
#include "files/save_dialog.h"
#include "files/view.h"
#include "platform/codec/base64.h"
#include "platform/http/http_client.h"

namespace zelvo::files {
namespace {

namespace http = platform::http;

// The limit covers the request, while connecting has its own limit of 10 seconds, so an
// unreachable host fails early.
http::Outcome fetch(const std::string& url, std::chrono::seconds limit) {
  http::Client client(http::ClientOptions{.connect_timeout = std::chrono::seconds(10)});
  http::Request request;
  request.url = url;
  request.timeout = limit;
  return client.exchange(request);
}

}  // namespace

Result<std::string> download_and_open(const std::string& url, std::string_view filename,
                                      const std::optional<std::string>& program) {
  ZELVO_ASSIGN_OR_RETURN(const http::Response reply,
                         fetch(url, std::chrono::seconds(120)).into_result());
  return store_and_open_view_file(filename, reply.body, program);
}

Result<std::string> download_file_base64(const std::string& url) {
  ZELVO_ASSIGN_OR_RETURN(const http::Response reply,
                         fetch(url, std::chrono::seconds(120)).into_result());
  return platform::codec::base64_encode(reply.body);
}

Result<std::string> download_to_disk(const std::string& url, std::string_view suggested_name) {
  ZELVO_ASSIGN_OR_RETURN(const std::optional<std::string> chosen,
                         ask_save_path(suggested_name, download_start_dir()));
  // An empty outer result means the user cancelled, which is an answer and not an error.
  if (!chosen) return std::string();
  http::Outcome outcome = fetch(url, std::chrono::seconds(300));
  if (!outcome.ok()) {
    const auto& failure = outcome.failure();
    // A failure while the body was arriving is reported as "read"; other kinds of failure count as
    // "download".
    const char* step = failure.kind == http::FailureKind::kBody ? "read" : "download";
    return err(fmt::format("{} failed: {}", step, failure.message));
  }
  if (const int e = write_file_bytes(*chosen, outcome.response().body); e != 0) {
    return err(fmt::format("write failed: {}", os_error_text(e)));
  }
  // The file is written under the real path; the page gets the readable form, which can differ
  // when the path is not UTF-8.
  return path_text(*chosen);
}

}  // namespace zelvo::files
