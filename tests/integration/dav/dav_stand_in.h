// A CalDAV/CardDAV server of another make, stood in by a proxy in front of the Radicale peer. It
// forwards every request to Radicale and records it; by its rules it then behaves as other
// standards-conforming servers do, in the ways that Radicale itself does not show: it writes its
// answers with other namespace prefixes, it is down, it refuses (filtered) address-book queries
// and sync tokens, or it matches a time range against an event's first occurrence only.
// `/.well-known/caldav` and `/.well-known/carddav` always answer 302 with the Location "/".
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "unit/dav/test_http_server.h"

namespace zelvo::test {

class DavStandIn {
 public:
  // How the answers' XML names its namespaces.
  enum class Prefixes {
    kRadicale,  // as Radicale writes them: DAV: as the default namespace, C: for CalDAV
    kLetters,   // D:, C:, CARD:, A:, declared on the root
    kNumbered,  // ns0: (DAV:), ns1: (CardDAV), ns2: (CalDAV), ..., with line breaks between tags
    kDefaultOnEach,  // no prefixes: every element declares its own default namespace
  };

  struct Rules {
    Prefixes prefixes = Prefixes::kRadicale;
    bool down = false;                   // every connection is closed without an answer
    bool refuse_filters = false;         // 500 to an addressbook-query with a prop-filter
    bool refuse_queries = false;         // 501 to every addressbook-query
    bool refuse_sync_tokens = false;     // 500 to a sync-collection that carries a token
    bool refuse_sync_data = false;       // 501 to a sync-collection asking for address data
    bool sync_without_data = false;      // a sync-collection's address data is not answered
    bool first_occurrence_only = false;  // time ranges match an event's DTSTART..DTEND only
  };

  DavStandIn();

  void set(const Rules& rules);
  // The stand-in's address for a path of the peer ("/user1/" ...).
  std::string url(const std::string& path = "/") const { return server_.url(path); }
  std::vector<HttpRequest> requests() { return server_.requests(); }
  void clear() { server_.clear_requests(); }

 private:
  HttpReply answer(const HttpRequest& request);

  std::mutex mutex_;
  Rules rules_;
  TestHttpServer server_;
};

// The XML text with its element names written in the given way (the namespaces unchanged).
std::string rewrite_prefixes(std::string_view xml, DavStandIn::Prefixes prefixes);

}  // namespace zelvo::test
