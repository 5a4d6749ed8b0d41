/*
 * Answers the web view's requests for message parts. The host calls the returned handler, which
 * moves the request into a pool task; the task parses the URI, finds the account, fetches the
 * bytes from its mail backend and responds. Errors from all these steps travel back as one Result
 * and become a 404 in a single place.
 */
#include "app/attachment_scheme.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "app/attachment_uri.h"
#include "core/app_log.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::app {

namespace {

host::SchemeResponse response(int status, std::string_view content_type, std::string body) {
  host::SchemeResponse r;
  r.status = status;
  r.content_type = std::string(content_type);
  // A part shown as a document (HTML, SVG) runs in a sandbox: no script, no same-origin access to
  // other parts or the page.
  r.headers = {{"Cache-Control", "private, max-age=3600"},
               {"Access-Control-Allow-Origin", "*"},
               {"Content-Security-Policy", "sandbox"}};
  r.body = std::move(body);
  return r;
}

// The content type is a view of a string literal from the type table, so it stays valid after the
// parsed target is gone.
struct Served {
  std::string_view content_type;
  std::string bytes;
};

Result<Served> serve(const SharedAccounts& accounts, std::string_view uri) {
  ZELVO_ASSIGN_OR_RETURN(AttachmentTarget target, parse_attachment_uri(uri));
  // The URI is parsed before the lock is taken. `map` then holds the read lock until the return,
  // which keeps `entry` valid during the fetch; the response is built after its release.
  auto map = accounts->read();
  const app::AccountEntry* entry = app::bridge_find_account(*map, target.account_id);
  if (entry == nullptr) return err(fmt::format("account {} not found", target.account_id));
  ZELVO_ASSIGN_OR_RETURN(std::string bytes,
                         entry->mail->get_attachment(target.mailbox, target.uid, target.part_id));
  return Served{attachment_content_type(target.file_name), std::move(bytes)};
}

}  // namespace

host::SchemeHandler attachment_scheme_entry(SharedAccounts accounts) {
  return [accounts = std::move(accounts)](host::SchemeRequest request) {
    // The handler may be called many times, so each task copies the shared pointer and takes over
    // its own request. `mutable` allows that request to be moved on.
    platform::runtime::spawn([accounts, request = std::move(request)]() mutable {
      attachment_scheme_handler(accounts, std::move(request));
    });
  };
}

void attachment_scheme_handler(const SharedAccounts& accounts, host::SchemeRequest request) {
  auto served = serve(accounts, request.uri);
  if (served.ok()) {
    request.respond(response(200, served->content_type, std::move(served->bytes)));
    return;
  }
  // The same error text goes to the log and, as the body, to the page.
  core::app_log(core::log_category::attach, fmt::format("[attachment-scheme] failed uri={} err={}",
                                                        request.uri, served.error()));
  request.respond(response(404, "text/plain", served.error()));
}

}  // namespace zelvo::app
