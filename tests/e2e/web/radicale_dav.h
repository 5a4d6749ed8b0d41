// What the program tests with native DAV accounts share: requests straight to the Radicale peer as
// one of its users, and the collections a test makes there for itself.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {

inline std::string radicale(const std::string& key) {
  return peer_value("radicale", key);
}

// One request to Radicale as USER (PASSWORD); answers the body, with the status on a last line.
inline std::string dav_as(const std::string& user, const std::string& password,
                          const std::string& method, const std::string& url,
                          const std::string& body = "",
                          const std::string& content_type = "application/xml; charset=utf-8",
                          const std::vector<std::string>& headers = {}) {
  std::vector<std::string> args = {"curl", "-sS", "--noproxy",           "*",  "-X",
                                   method, "-u",  user + ":" + password, "-w", "\n%{http_code}"};
  for (const std::string& h : headers) args.insert(args.end(), {"-H", h});
  if (!body.empty()) {
    args.insert(args.end(), {"-H", "Content-Type: " + content_type, "--data-binary", "@-"});
  }
  args.push_back(url);
  CommandResult r = run_command(args, body);
  EXPECT_EQ(r.exit_code, 0) << method << " " << url << ": " << r.err;
  return r.out;
}

// The same as Radicale's first user.
inline std::string dav(const std::string& method, const std::string& url,
                       const std::string& body = "",
                       const std::string& content_type = "application/xml; charset=utf-8") {
  return dav_as(radicale("USER"), radicale("PASS"), method, url, body, content_type);
}

inline std::string status_of(const std::string& answer) {
  return answer.substr(answer.rfind('\n') + 1);
}

inline std::string body_of(const std::string& answer) {
  return answer.substr(0, answer.rfind('\n'));
}

// The body that makes a calendar (MKCALENDAR) named NAME.
inline std::string calendar_body(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
         "<D:displayname>" +
         name + "</D:displayname></D:prop></D:set></C:mkcalendar>";
}

// The body that makes an address book (extended MKCOL) named NAME.
inline std::string address_book_body(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<D:mkcol xmlns:D=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
         "<D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype>"
         "<D:displayname>" +
         name + "</D:displayname></D:prop></D:set></D:mkcol>";
}

}  // namespace zelvo::test
