// The adapter against a scripted DAV server on 127.0.0.1: discovery, lists, the credential scope,
// conditional changes and the token refresh before a request.
#include "dav/caldav_adapter.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "oauth/refresh.h"
#include "unit/dav/test_http_server.h"

namespace zelvo::dav {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::TestHttpServer;

// Binds the prefixes d, c, card and i that the response fragments below use; a fragment with
// another prefix would not be well-formed. An empty argument gives a valid answer that lists
// nothing.
std::string multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
         "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\" "
         "xmlns:i=\"http://apple.com/ns/ical/\">" +
         responses + "</d:multistatus>";
}

// Both strings go in unescaped, so callers pass finished XML as props and an href without markup
// characters.
std::string ok_response(const std::string& href, const std::string& props) {
  return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
         "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// The tag is passed as a whole element, so a caller can leave it out with an empty string or
// choose its quoting.
std::string event_resource(const std::string& href, const std::string& uid,
                           const std::string& etag_element) {
  return ok_response(href, etag_element +
                               "<c:calendar-data>BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + uid +
                               "\r\nDTSTART:20250101T100000Z\r\nEND:VEVENT\r\n"
                               "END:VCALENDAR\r\n</c:calendar-data>");
}

// Leaves the OAuth fields untouched, so an adapter for this account works with the user name and
// password unless the test fills them in.
records::AccountConfig account(const std::optional<std::string>& caldav,
                               const std::optional<std::string>& carddav) {
  records::AccountConfig config;
  config.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  config.username = "user1";
  config.password = "secret";
  config.caldav_url = caldav;
  config.carddav_url = carddav;
  return config;
}

// Uses the real HTTP client and the real token refresh, so only the servers are scripted. Without
// a persister, refreshed tokens are not reported to the test.
std::shared_ptr<dav::CalDavAdapter> adapter_for(const records::AccountConfig& config,
                                                dav::TokenPersister persist = nullptr) {
  // The CalDAV URL wins when both are set; at least one must be, since the CardDAV one is
  // dereferenced without a check.
  const std::string base = config.caldav_url ? *config.caldav_url : *config.carddav_url;
  return std::make_shared<dav::CalDavAdapter>(config, base,
                                              std::make_shared<platform::http::Client>(),
                                              &oauth::refresh_access_token, std::move(persist));
}

TEST(CalDavAdapter, DiscoversTheHomeOnceAndListsCalendars) {
  TestHttpServer server([](const HttpRequest& r) {
    // Depth 0 asks about the resource itself, which here is the discovery step; the listing of the
    // home comes with Depth 1.
    if (r.header("Depth") == "0") {
      return HttpReply{
          207, multistatus(ok_response("/principals/user1/",
                                       "<c:calendar-home-set><d:href> /dav/cal/user1/ </d:href>"
                                       "</c:calendar-home-set>"))};
    }
    // The home collection appears in its own listing. It lacks the calendar resource type and must
    // be left out, so two responses give one calendar.
    return HttpReply{
        207, multistatus(ok_response("/dav/cal/user1/",
                                     "<d:resourcetype><d:collection/></d:resourcetype>") +
                         ok_response("/dav/cal/user1/work/",
                                     "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
                                     "<d:displayname>Work</d:displayname>"
                                     "<i:calendar-color>#00FF00</i:calendar-color>"))};
  });
  auto adapter = adapter_for(account(server.url("/principals/user1/"), std::nullopt));
  // The second round shows that the discovered home is kept: only the listing is sent again.
  for (int round = 0; round < 2; ++round) {
    auto calendars = adapter->get_calendars();
    ASSERT_TRUE(calendars) << calendars.error();
    ASSERT_EQ(calendars->size(), 1u);
    // The server sends a bare path, and the id is the absolute URL made from it.
    EXPECT_EQ((*calendars)[0].id, server.url("/dav/cal/user1/work/"));
    EXPECT_EQ((*calendars)[0].name, "Work");
    EXPECT_EQ((*calendars)[0].color, "#00FF00");
  }
  auto requests = server.requests();
  // One discovery and two listings. The blanks around the home href in the reply are gone from the
  // targets below.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/principals/user1/");
  EXPECT_EQ(requests[0].header("Depth"), "0");
  // One request asks for the principal and both homes, so a server that knows the home at this URL
  // needs no further step.
  EXPECT_NE(requests[0].body.find("<prop><current-user-principal/><C:calendar-home-set/>"
                                  "<CR:addressbook-home-set/></prop>"),
            std::string::npos);
  EXPECT_EQ(requests[1].target, "/dav/cal/user1/");
  EXPECT_EQ(requests[1].header("Depth"), "1");
  EXPECT_EQ(requests[2].target, "/dav/cal/user1/");
}

TEST(CalDavAdapter, AFailedDiscoveryIsAnErrorAndIsTriedAgain) {
  int depth0 = 0;
  // Captures by reference, as the handler counts discovery requests in depth0.
  TestHttpServer server([&](const HttpRequest& r) {
    if (r.header("Depth") == "0") {
      // Only the first discovery fails. The second succeeds but names no home.
      if (++depth0 == 1) return HttpReply{503, "busy"};
      return HttpReply{207, multistatus("")};  // no principals: the URL given is the home
    }
    return HttpReply{207, multistatus("")};
  });
  auto adapter = adapter_for(account(server.url("/cal/"), std::nullopt));
  auto first = adapter->get_calendars();
  ASSERT_FALSE(first);
  // The message carries method, URL, status and the body the server sent.
  EXPECT_EQ(first.error(), "PROPFIND " + server.url("/cal/") + " → 503 Service Unavailable: busy");
  ASSERT_TRUE(adapter->get_calendars());
  ASSERT_TRUE(adapter->get_calendars());
  // Three calls make two discoveries: the failure is not remembered, so the second call asks
  // again, and its result serves the third call as well.
  EXPECT_EQ(depth0, 2);
  EXPECT_EQ(server.requests().back().target, "/cal/");
}

TEST(CalDavAdapter, DiscoveryFollowsThePrincipalFromTheServerRoot) {
  TestHttpServer server([](const HttpRequest& r) {
    // The account gives only the server root, so the search starts at the well-known path and has
    // to follow this redirect.
    if (r.target == "/.well-known/carddav") return HttpReply{301, "", {{"Location", "/dav/"}}};
    if (r.target == "/dav/" && r.header("Depth") == "0") {
      return HttpReply{
          207, multistatus(ok_response("/dav/",
                                       "<d:current-user-principal><d:href>/p/user1/</d:href>"
                                       "</d:current-user-principal>"))};
    }
    // The principal, not the context path, names the address book home; it is reached only through
    // the href in the previous reply.
    if (r.target == "/p/user1/") {
      return HttpReply{207,
                       multistatus(ok_response("/p/user1/",
                                               "<card:addressbook-home-set><d:href>/books/user1/"
                                               "</d:href></card:addressbook-home-set>"))};
    }
    // The href is relative and must be resolved against the home that was listed, giving
    // /books/user1/book/.
    return HttpReply{207,
                     multistatus(ok_response("book/",
                                             "<d:resourcetype><card:addressbook/></d:resourcetype>"
                                             "<d:displayname>Book</d:displayname>"))};
  });
  auto adapter = adapter_for(account(std::nullopt, server.url("/")));
  auto books = adapter->get_addressbooks();
  ASSERT_TRUE(books) << books.error();
  ASSERT_EQ(books->size(), 1u);
  EXPECT_EQ((*books)[0].id, server.url("/books/user1/book/"));
  auto requests = server.requests();
  // The redirect, the context path, the principal and the listing each take one request.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& r : requests) EXPECT_EQ(r.method, "PROPFIND");  // the redirect kept it
  EXPECT_EQ(requests[1].target, "/dav/");
  EXPECT_NE(requests[1].body.find("current-user-principal"), std::string::npos);
  EXPECT_EQ(requests[2].target, "/p/user1/");
  EXPECT_EQ(requests[3].target, "/books/user1/");
}

TEST(CalDavAdapter, CredentialsGoOnlyToTheAccountsServerAndListedCollections) {
  TestHttpServer other([](const HttpRequest&) { return HttpReply{207, multistatus("")}; });
  // The account's own server lists a calendar that lives on the other server, which is what later
  // allows requests there.
  TestHttpServer server([&](const HttpRequest& r) {
    if (r.header("Depth") == "0") return HttpReply{207, multistatus("")};
    return HttpReply{207,
                     multistatus(ok_response(other.url("/shared/"),
                                             "<d:resourcetype><c:calendar/></d:resourcetype>"))};
  });
  auto adapter = adapter_for(account(server.url("/cal/"), std::nullopt));
  const std::string foreign = other.url("/shared/");
  // The collection has not been listed yet, so its URL is refused before a connection is made.
  auto refused = adapter->get_events(foreign, "20250101", "20250201");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "credentials not sent: " + foreign + " is not on this account's DAV server");
  EXPECT_FALSE(adapter->delete_event(foreign, "x", {}));
  // Neither the read nor the deletion may reach the foreign server, not even without credentials.
  EXPECT_TRUE(other.requests().empty());

  ASSERT_TRUE(adapter->get_calendars());  // the server lists the foreign collection
  EXPECT_TRUE(adapter->get_events(foreign, "20250101", "20250201"));
  EXPECT_EQ(other.requests().size(), 2u);  // the range, and the series that began before its end
  // Listing a collection opens that collection and not its whole server, whereas any path on the
  // account's own server is accepted.
  EXPECT_FALSE(adapter->sends_credentials_to(other.url("/elsewhere/")));
  EXPECT_TRUE(adapter->sends_credentials_to(server.url("/anything/")));
}

TEST(CalDavAdapter, CreateEventPutsWithoutOverwriting) {
  TestHttpServer server([](const HttpRequest& r) {
    // Stands in for an existing resource: the name decides the answer, so the uid taken below
    // triggers the refusal.
    if (r.target.find("taken") != std::string::npos) {
      return HttpReply{412, "<error>exists</error>"};
    }
    return HttpReply{201, ""};
  });
  auto adapter = adapter_for(account(server.url("/cal/"), std::nullopt));
  records::CalendarEvent event;
  event.uid = "abc";
  event.summary = "S";
  // The start is checked before anything is sent, as the empty request list on the next line
  // confirms.
  EXPECT_EQ(adapter->create_event(server.url("/cal/"), event).error(), "event start is empty");
  EXPECT_TRUE(server.requests().empty());
  // The dashes and colons disappear in the calendar text, where the same moment reads
  // 20250101T100000Z.
  event.start = "2025-01-01T10:00:00Z";
  auto uid = adapter->create_event(server.url("/cal/"), event);
  ASSERT_TRUE(uid) << uid.error();
  EXPECT_EQ(*uid, "abc");
  auto put = server.requests().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.target, "/cal/abc.ics");
  // If-None-Match with a star lets the server store the event only when nothing exists at that
  // URL, so a create cannot overwrite.
  EXPECT_EQ(put.header("If-None-Match"), "*");
  EXPECT_EQ(put.header("Content-Type"), "text/calendar; charset=utf-8");
  EXPECT_NE(put.body.find("UID:abc\r\n"), std::string::npos);
  EXPECT_NE(put.body.find("DTSTART:20250101T100000Z\r\n"), std::string::npos);

  // With no uid the adapter makes a random UUID; the pattern fixes the version digit to 4 and the
  // variant digit to 8, 9, a or b.
  event.uid.clear();
  // The calendar URL has no final slash this time, and the event must still land inside /cal/
  // rather than beside it.
  uid = adapter->create_event(server.url("/cal"), event);
  ASSERT_TRUE(uid);
  EXPECT_TRUE(
      std::regex_match(*uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                        "[0-9a-f]{12}")))
      << *uid;
  // The returned uid, the file name and the UID line must be the same, or later look-ups by uid
  // would miss the event.
  EXPECT_EQ(server.requests().back().target, "/cal/" + *uid + ".ics");
  EXPECT_NE(server.requests().back().body.find("UID:" + *uid + "\r\n"), std::string::npos);

  // Slashes and a question mark would change the request path. The file name is then 64 hex digits
  // instead, while the caller still gets the uid unchanged.
  event.uid = "../other/x?y";
  ASSERT_EQ(adapter->create_event(server.url("/cal/"), event).value(), "../other/x?y");
  EXPECT_TRUE(
      std::regex_match(server.requests().back().target, std::regex("/cal/[0-9a-f]{64}\\.ics")))
      << server.requests().back().target;

  event.uid = "taken";
  // A refused precondition comes back as an error with the server's text; the adapter does not
  // retry under another name.
  auto refused = adapter->create_event(server.url("/cal/"), event);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "create_event PUT " + server.url("/cal/taken.ics") +
                                 " → 412 Precondition Failed: <error>exists</error>");
}

TEST(CalDavAdapter, UpdateAndDeleteUseTheFoundHrefAndEtag) {
  // The handler reads this by reference, so the test can change the DELETE answer between calls.
  std::string delete_status = "204";
  TestHttpServer server([&](const HttpRequest& r) {
    // Every REPORT gets all four events whatever it asked for, so the adapter itself has to pick
    // the one with the right uid. The hrefs and tags differ on purpose: a relative href, a weak
    // tag, a tag without quotes and none at all.
    if (r.method == "REPORT") {
      return HttpReply{
          207,
          multistatus(event_resource("/cal/other.ics", "other", "<d:getetag>\"o\"</d:getetag>") +
                      event_resource("e1.ics", "e1", "<d:getetag>W/\"weak-7\"</d:getetag>") +
                      event_resource("/cal/bare.ics", "bare", "<d:getetag>bare-tag</d:getetag>") +
                      event_resource("/cal/none.ics", "none", ""))};
    }
    if (r.method == "DELETE") return HttpReply{std::stoi(delete_status), "gone?"};
    return HttpReply{204, ""};
  });
  auto adapter = adapter_for(account(server.url("/cal/"), std::nullopt));
  const std::string calendar = server.url("/cal/");
  records::CalendarEvent event;
  // The uid argument decides which event is changed and which uid is written; the one in the event
  // is not used.
  event.uid = "ignored";
  event.summary = "Changed";
  event.start = "20250101T100000Z";
  ASSERT_TRUE(adapter->update_event(calendar, "e1", event));
  auto put = server.requests().back();
  EXPECT_EQ(put.method, "PUT");
  // The PUT goes to the href from the report, here the relative e1.ics resolved against the
  // calendar URL.
  EXPECT_EQ(put.target, "/cal/e1.ics");
  // A tag that is already quoted goes back exactly as received, with its weak mark.
  EXPECT_EQ(put.header("If-Match"), "W/\"weak-7\"");
  EXPECT_NE(put.body.find("UID:e1\r\n"), std::string::npos);
  EXPECT_NE(put.body.find("SUMMARY:Changed\r\n"), std::string::npos);
  EXPECT_EQ(put.body.find("ignored"), std::string::npos);

  ASSERT_TRUE(adapter->update_event(calendar, "bare", event));
  // An entity tag must be quoted in If-Match, so the missing quotes are added.
  EXPECT_EQ(server.requests().back().header("If-Match"), "\"bare-tag\"");
  ASSERT_TRUE(adapter->update_event(calendar, "none", event));
  // Without a tag there is no condition to send, and the update goes out unconditionally.
  EXPECT_EQ(server.requests().back().header("If-Match"), std::nullopt);

  // Counts requests around the call: the look-up adds one, and a PUT for an unknown uid would add
  // a second.
  const size_t before = server.requests().size();
  auto missing = adapter->update_event(calendar, "nope", event);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "update_event: UID nope not found in " + calendar);
  EXPECT_EQ(server.requests().size(), before + 1);  // the look-up only
  auto missing_delete = adapter->delete_event(calendar, "nope", {});
  EXPECT_EQ(missing_delete.error(), "delete_event: UID nope not found in " + calendar);

  ASSERT_TRUE(adapter->delete_event(calendar, "other", {}));
  EXPECT_EQ(server.requests().back().method, "DELETE");
  EXPECT_EQ(server.requests().back().header("If-Match"), "\"o\"");
  delete_status = "404";
  // An event that is already gone counts as deleted, so repeating a deletion succeeds.
  EXPECT_TRUE(adapter->delete_event(calendar, "other", {}));
  delete_status = "412";
  // The tag no longer matches, meaning the event changed after the look-up. This gets its own
  // message, telling the caller to list again, instead of the general one with method and status
  // used for 500 below.
  auto refused = adapter->delete_event(calendar, "other", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "delete_event: UID other was changed on the server since it was read; list the events "
            "again");
  delete_status = "500";
  EXPECT_EQ(adapter->delete_event(calendar, "other", {}).error(),
            "delete_event DELETE " + server.url("/cal/other.ics") +
                " → 500 Internal Server Error: gone?");
}

TEST(CalDavAdapter, AnExpiringTokenIsRefreshedBeforeTheRequest) {
  // Accepts a single refresh token and hands out a new one with the access token, so the caller
  // has to store both.
  TestHttpServer token_endpoint([](const HttpRequest& r) {
    if (r.body.find("refresh_token=good-refresh") == std::string::npos) {
      return HttpReply{400, "{\"error\":\"invalid_grant\"}"};
    }
    return HttpReply{200,
                     "{\"access_token\":\"fresh-access\",\"expires_in\":3600,"
                     "\"refresh_token\":\"rotated-refresh\"}",
                     {{"Content-Type", "application/json"}}};
  });
  // Answers 401 to anything but the new token, so a request sent with the stale one would make the
  // read fail.
  TestHttpServer dav([](const HttpRequest& r) {
    if (r.header("Authorization") != "Bearer fresh-access") return HttpReply{401, "no"};
    return HttpReply{207, multistatus("")};
  });
  auto config = account(dav.url("/cal/"), std::nullopt);
  config.oauth2_token = "stale-access";
  config.oauth2_refresh_token = "good-refresh";
  config.oauth2_client_id = "client";
  config.oauth2_token_url = token_endpoint.url("/token");
  // The token is still valid for 30 seconds, yet that is close enough to the end to be renewed
  // before the request.
  config.oauth2_token_expires_at = oauth::unix_now_seconds() + 30;
  std::vector<oauth::OAuthTokens> persisted;
  // Collects each call, so the test can tell that the tokens are handed over exactly once and
  // under the account's id.
  auto adapter = adapter_for(config, [&](const std::string& id, const oauth::OAuthTokens& tokens) {
    EXPECT_EQ(id, config.id);
    persisted.push_back(tokens);
  });
  auto events = adapter->get_events(dav.url("/cal/"), "20250101", "20250201");
  ASSERT_TRUE(events) << events.error();
  // The read may take several DAV requests, but the token is renewed only once for them.
  ASSERT_EQ(token_endpoint.requests().size(), 1u);
  ASSERT_EQ(persisted.size(), 1u);
  EXPECT_EQ(persisted[0].access_token, "fresh-access");
  EXPECT_EQ(persisted[0].refresh_token, "rotated-refresh");
  // The same tokens can also be fetched from the adapter, besides being passed to the persister.
  auto taken = adapter->take_refreshed_tokens();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->refresh_token, "rotated-refresh");

  // A refresh the endpoint refuses: nothing reaches the DAV server.
  config.oauth2_refresh_token = "revoked";
  // A new adapter starts from the config, which still holds the stale token and its near expiry,
  // so it must refresh again.
  auto failing = adapter_for(config);
  // Drops the requests of the successful read, so the empty list checked at the end speaks for the
  // failed one alone.
  dav.clear_requests();
  auto refused = failing->get_events(dav.url("/cal/"), "20250101", "20250201");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("token refresh: refresh 400 Bad Request: "))
      << refused.error();
  EXPECT_TRUE(dav.requests().empty());
}

}  // namespace
}  // namespace zelvo::dav
