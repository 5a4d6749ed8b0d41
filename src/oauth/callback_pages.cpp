/*
 * Builds the complete HTTP responses a browser gets at the end of a sign-in redirect. Two fixed
 * HTML pages, one for success and one for everything else, carry their styles inline, so the
 * browser has nothing further to fetch. A shared helper puts the status line and headers before
 * the chosen page.
 */
#include "oauth/callback_pages.h"

#include <fmt/format.h>

namespace zelvo::oauth {

namespace {

constexpr std::string_view kCompletePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>zelvo</title><style>"
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",sans-serif;display:flex;"
    "align-items:center;justify-content:center;min-height:100vh;margin:0;background:#f3f4f6}"
    ".card{background:#fff;padding:2rem 3rem;border-radius:1rem;"
    "box-shadow:0 4px 12px rgba(0,0,0,0.1);text-align:center}"
    "h1{color:#10b981;margin:0 0 .5rem}p{color:#6b7280;margin:0}</style></head><body>"
    "<div class=\"card\"><h1>Sign-in complete</h1>"
    "<p>You can close this tab and return to zelvo.</p></div></body></html>";

constexpr std::string_view kNotCompletedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>zelvo</title><style>"
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",sans-serif;display:flex;"
    "align-items:center;justify-content:center;min-height:100vh;margin:0;background:#f3f4f6}"
    ".card{background:#fff;padding:2rem 3rem;border-radius:1rem;"
    "box-shadow:0 4px 12px rgba(0,0,0,0.1);text-align:center}"
    "h1{color:#ef4444;margin:0 0 .5rem}p{color:#6b7280;margin:0}</style></head><body>"
    "<div class=\"card\"><h1>Sign-in not completed</h1>"
    "<p>Return to zelvo to see what happened.</p></div></body></html>";

std::string answer(std::string_view status, std::string_view page) {
  // The page goes in as an argument, not as part of the format string, because its CSS braces
  // would be read as placeholders. The length counts bytes, as Content-Length requires; "200 OK"
  // gives the first line "HTTP/1.1 200 OK".
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
      "Connection: close\r\n\r\n{}",
      status, page.size(), page);
}

}  // namespace

std::string_view sign_in_complete_page() {
  return kCompletePage;
}

std::string sign_in_complete_answer() {
  return answer("200 OK", kCompletePage);
}

std::string sign_in_not_completed_answer(std::string_view status) {
  return answer(status, kNotCompletedPage);
}

}  // namespace zelvo::oauth
