// Calendars and contacts against servers of other makes: the Radicale peer, directly and behind a
// stand-in that writes other namespace prefixes, redirects discovery, refuses filters and sync
// tokens, matches time ranges against first occurrences only, or is down; and another client
// that changes what the page has read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include "integration/dav/dav_harness.h"
#include "integration/dav/dav_stand_in.h"
#include "support/peers.h"
#include "support/scoped_env.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using Prefixes = DavStandIn::Prefixes;

// Ends every line with CRLF, the last one included, as iCalendar and vCard require: {"A", "B"}
// gives "A\r\nB\r\n".
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// An event with just the fields the tests vary. Start and end are passed on as given, even when
// empty or unreadable, because one test checks that such input is refused.
json event_json(const std::string& uid, const std::string& summary, const std::string& start,
                const std::string& end) {
  return {{"uid", uid},
          {"calendar_id", ""},
          {"summary", summary},
          {"description", ""},
          {"location", ""},
          {"start", start},
          {"end", end},
          {"all_day", false},
          {"recurrence", nullptr},
          {"attendees", json::array()},
          {"organizer", nullptr},
          {"status", ""},
          {"attachments", json::array()},
          {"ical_raw", ""}};
}

// Name and email may both be empty. The last test uses this to tell a contact that must be refused
// from one that can take its email address as its name.
json contact_json(const std::string& uid, const std::string& full_name,
                  const std::string& email = "") {
  json emails = json::array();
  if (!email.empty()) emails.push_back({{"label", "work"}, {"value", email}});
  return {{"uid", uid},
          {"addressbook_id", ""},
          {"full_name", full_name},
          {"first_name", ""},
          {"last_name", ""},
          {"emails", emails},
          {"phones", json::array()},
          {"organization", ""},
          {"title", ""},
          {"addresses", json::array()},
          {"notes", ""},
          {"vcard_raw", ""}};
}

// A weekly series from Wednesday 1 January 2025, 10:00 in Berlin (09:00 UTC), ten times; the
// fourth (22 January) is excluded and the fifth (29 January) moved to Thursday 30 January.
const std::string kSeries = crlf({"BEGIN:VCALENDAR",
                                  "VERSION:2.0",
                                  "PRODID:-//Other Client//EN",
                                  "X-WR-CALNAME:Team",
                                  "BEGIN:VTIMEZONE",
                                  "TZID:Europe/Berlin",
                                  "BEGIN:STANDARD",
                                  "DTSTART:19701025T030000",
                                  "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                  "TZOFFSETFROM:+0200",
                                  "TZOFFSETTO:+0100",
                                  "TZNAME:CET",
                                  "END:STANDARD",
                                  "BEGIN:DAYLIGHT",
                                  "DTSTART:19700329T020000",
                                  "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                  "TZOFFSETFROM:+0100",
                                  "TZOFFSETTO:+0200",
                                  "TZNAME:CEST",
                                  "END:DAYLIGHT",
                                  "END:VTIMEZONE",
                                  "BEGIN:VEVENT",
                                  "UID:series-1",
                                  "DTSTAMP:20241201T120000Z",
                                  "DTSTART;TZID=Europe/Berlin:20250101T100000",
                                  "DTEND;TZID=Europe/Berlin:20250101T110000",
                                  "RRULE:FREQ=WEEKLY;COUNT=10",
                                  "EXDATE;TZID=Europe/Berlin:20250122T100000",
                                  "SUMMARY:Weekly sync",
                                  "LOCATION:Room 1",
                                  "CATEGORIES:work,team",
                                  "X-OTHER-CLIENT-COLOR:teal",
                                  "BEGIN:VALARM",
                                  "ACTION:DISPLAY",
                                  "DESCRIPTION:Reminder",
                                  "TRIGGER:-PT15M",
                                  "END:VALARM",
                                  "END:VEVENT",
                                  "BEGIN:VEVENT",
                                  "UID:series-1",
                                  "DTSTAMP:20241201T120000Z",
                                  "RECURRENCE-ID;TZID=Europe/Berlin:20250129T100000",
                                  "DTSTART;TZID=Europe/Berlin:20250130T140000",
                                  "DTEND;TZID=Europe/Berlin:20250130T150000",
                                  "SUMMARY:Weekly sync (moved)",
                                  "END:VEVENT",
                                  "END:VCALENDAR"});

// The lines of an object, unfolded, without the ones named.
std::vector<std::string> lines_without(const std::string& text, std::set<std::string> names) {
  // Long lines may be folded at different places by different writers, so the text is unfolded
  // before lines are compared. A line is collected in "current" until the next one shows that it
  // has ended, and the order of the lines is kept.
  std::vector<std::string> lines;
  std::string current;
  // Ends the line collected so far. Its name runs up to the first ";" or ":", so
  // "DTSTART;TZID=Europe/Berlin:..." counts as DTSTART, and a group prefix such as "item1."
  // belongs to the name. Without either character the whole line is the name. Empty lines are
  // dropped, which also covers the first call, when nothing has been collected.
  auto flush = [&] {
    if (current.empty()) return;
    const std::string name = current.substr(0, current.find_first_of(";:"));
    if (!names.count(name)) lines.push_back(current);
    current.clear();
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line break still counts; it ends where the text does.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A leading space or tab marks a continuation. One character is removed and the rest is
    // content: "SUMMARY:Wee" followed by " kly" becomes "SUMMARY:Weekly".
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      current += line.substr(1);
    } else {
      flush();
      current = line;
    }
    at = end + 1;
  }
  // No further line follows to end the last one, so it is added here.
  flush();
  return lines;
}

// Returns the first matching line, unfolded, or the empty string if there is none. The ":" or ";"
// after the name keeps a longer property name with the same beginning from matching. In a series
// with several VEVENTs this is the line of whichever comes first in the text.
std::string line_of(const std::string& text, const std::string& name) {
  for (const auto& line : lines_without(text, {})) {
    if (line.starts_with(name + ":") || line.starts_with(name + ";")) return line;
  }
  return "";
}

// A TLS server on 127.0.0.1 whose certificate, from the test CA, names another host: it accepts
// one connection and its handshake.
class WrongHostTlsServer {
 public:
  // The socket is already listening when the constructor returns, so url() has its port and a
  // client may connect before the thread reaches accept: the connection waits in the backlog.
  WrongHostTlsServer() {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, peer_value("certs", "WRONG_HOST_CERT").c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, peer_value("certs", "WRONG_HOST_KEY").c_str(),
                                SSL_FILETYPE_PEM);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    // Asks for the port the system chose. It arrives in network byte order, hence the ntohs below.
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the context and the socket set up above. It holds a
    // pointer to this object, so the object must stay in place until the destructor has joined the
    // thread.
    thread_ = std::thread([this] {
      const int connection = ::accept(fd_, nullptr, nullptr);
      // Reached without a connection when the destructor shuts the socket down before a client has
      // come.
      if (connection < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, connection);
      (void)SSL_accept(ssl);  // the client refuses the certificate
      // SSL_set_fd does not hand over ownership of the socket, so it has to be closed separately
      // after this.
      SSL_free(ssl);
      ::close(connection);
    });
  }
  ~WrongHostTlsServer() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown before this wakes a thread still waiting in accept; without it the join could
    // block forever. The socket and the context are released after the join because the thread may
    // use them until then.
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  // The client connects to "localhost", a name the certificate does not carry, so the host name
  // check is what fails.
  std::string url() const { return "https://localhost:" + std::to_string(port_) + "/dav/"; }

 private:
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

class DavAnyServerTest : public ::testing::Test {
 protected:
  // An account on the stand-in, as a user would give it.
  std::string account(const std::optional<std::string>& caldav,
                      const std::optional<std::string>& carddav) {
    // Without one of the two URLs the account has no calendars or no contacts to look for. The id
    // returned is what the commands expect.
    auto config = radicale_account(caldav, carddav);
    harness_.add_account(config);
    return config.id;
  }
  std::string path_of(const std::string& radicale_collection) const {
    // Turns a collection's URL on the peer into a path that stand_in_.url() can take. The peer's
    // URL ends in a slash, and cutting one character less than its length keeps that slash as the
    // first of the path. The argument must therefore begin with radicale_url().
    return radicale_collection.substr(radicale_url().size() - 1);
  }
  std::string home_path() const { return "/" + radicale_user() + "/"; }

  json call(const std::string& name, json args) { return harness_.call(name, std::move(args)); }
  json events(const std::string& id, const std::string& calendar, const std::string& from,
              const std::string& to) {
    return call("caldav_get_events",
                {{"accountId", id}, {"calendarId", calendar}, {"from", from}, {"to", to}});
  }
  json contacts(const std::string& id, const std::string& book) {
    return call("carddav_get_contacts", {{"accountId", id}, {"addressbookId", book}});
  }
  static std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    // An error reply becomes the single entry of the result, so a failed comparison prints the
    // reply instead of throwing on a missing key.
    if (!list.is_array()) return {"not a list: " + list.dump()};
    for (const auto& item : list) out.push_back(item["id"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return {"not a list: " + list.dump()};
    for (const auto& item : list) out.push_back(item["full_name"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Writes to a server beside the client and returns the HTTP status. The body must not begin with
  // "@", which curl would take as the name of a file to send.
  static int put(const std::string& url, const std::string& type, const std::string& body) {
    return curl_status({"-X", "PUT", "-H", "Content-Type: " + type, "--data-binary", body, url});
  }

  DavHarness harness_;
  DavStandIn stand_in_;
};

TEST_F(DavAnyServerTest, CollectionsWhateverTheNamespacePrefixes) {
  const std::string calendar = path_of(make_calendar(random_id(), "Prefixed", "#00AA00"));
  const std::string book = path_of(make_addressbook(random_id(), "Prefixed book"));
  const std::string vcf = stand_in_.url(book) + "ann.vcf";
  // The path starts with a slash and the peer's URL ends in one, so the first character is cut
  // before the two are joined.
  ASSERT_EQ(put(radicale_url() + book.substr(1) + "ann.vcf", "text/vcard",
                crlf({"BEGIN:VCARD", "VERSION:3.0", "UID:ann", "FN:Ann", "END:VCARD"})),
            201);
  ASSERT_EQ(
      put(radicale_url() + calendar.substr(1) + "e.ics", "text/calendar",
          crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//x//EN", "BEGIN:VEVENT", "UID:e",
                "DTSTAMP:20250101T000000Z", "DTSTART:20250301T090000Z", "DTEND:20250301T100000Z",
                "SUMMARY:Prefixed", "END:VEVENT", "END:VCALENDAR"})),
      201);
  for (Prefixes prefixes :
       {Prefixes::kRadicale, Prefixes::kLetters, Prefixes::kNumbered, Prefixes::kDefaultOnEach}) {
    SCOPED_TRACE(static_cast<int>(prefixes));
    // Set before the account is added, so that discovery already meets these prefixes. A new
    // account in each round keeps one round from answering with what an earlier one has learned.
    stand_in_.set({.prefixes = prefixes});
    const std::string id = account(stand_in_.url(home_path()), stand_in_.url(home_path()));
    json calendars = call("caldav_get_calendars", {{"accountId", id}});
    const std::string calendar_id = stand_in_.url(calendar);
    EXPECT_TRUE(calendars.is_array()) << calendars;
    const auto found = std::find_if(calendars.begin(), calendars.end(),
                                    [&](const json& c) { return c["id"] == calendar_id; });
    // Has to stop the test on failure, since the lines below dereference the iterator.
    ASSERT_NE(found, calendars.end()) << calendars.dump(1);
    EXPECT_EQ((*found)["name"], "Prefixed");
    EXPECT_EQ((*found)["color"], "#00AA00");
    // The home that contains the calendars is a collection as well, but it must not be offered as
    // a calendar.
    EXPECT_EQ(std::count_if(calendars.begin(), calendars.end(),
                            [&](const json& c) { return c["id"] == stand_in_.url(home_path()); }),
              0);
    json books = call("carddav_get_addressbooks", {{"accountId", id}});
    const auto ids_of_books = ids(books);
    EXPECT_TRUE(std::count(ids_of_books.begin(), ids_of_books.end(), stand_in_.url(book)))
        << books.dump(1);
    json listed = events(id, calendar_id, "20250301T000000Z", "20250302T000000Z");
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["summary"], "Prefixed");
    EXPECT_EQ(names(contacts(id, stand_in_.url(book))), std::vector<std::string>{"Ann"});
    // Writing must work with these prefixes too. The name stays the same, so the next round again
    // finds "Ann".
    EXPECT_EQ(call("carddav_update_contact", {{"accountId", id},
                                              {"addressbookId", stand_in_.url(book)},
                                              {"uid", "ann"},
                                              {"contact", contact_json("ann", "Ann")}}),
              nullptr);
  }
}

TEST_F(DavAnyServerTest, SameCollectionsFromWhicheverUrlTheUserGives) {
  const std::string calendar = path_of(make_calendar(random_id(), "Found", "#000000"));
  const std::string book = path_of(make_addressbook(random_id(), "Found book"));
  const std::string home = stand_in_.url(home_path());
  const std::string principal_id = account(home, home);
  // The lists found from the home URL are the reference for each row below. Because ids() sorts
  // them, the order in which a server names its collections does not matter.
  const auto calendars = ids(call("caldav_get_calendars", {{"accountId", principal_id}}));
  const auto books = ids(call("carddav_get_addressbooks", {{"accountId", principal_id}}));
  // Makes sure the reference holds the new collections; otherwise two equally empty lists would
  // pass as a match.
  ASSERT_TRUE(std::count(calendars.begin(), calendars.end(), stand_in_.url(calendar)));
  ASSERT_TRUE(std::count(books.begin(), books.end(), stand_in_.url(book)));
  struct Row {
    const char* what;
    std::string caldav;
    std::string carddav;
  };
  // The first row gives the root once with a slash and once without. The last row gives a single
  // calendar and a single book, yet the complete lists are expected: the client has to find its
  // way from a collection to the home that holds it.
  for (const Row& row : {Row{"server root", stand_in_.url("/"), stand_in_.url("")},
                         Row{".well-known answering 302", stand_in_.url("/.well-known/caldav"),
                             stand_in_.url("/.well-known/carddav")},
                         Row{"principal", home, home}, Row{"home set", home, home},
                         Row{"collection", stand_in_.url(calendar), stand_in_.url(book)}}) {
    SCOPED_TRACE(row.what);
    // A new account for each row makes discovery start from that row's URL.
    const std::string id = account(row.caldav, row.carddav);
    // The complete lists are compared, so this user's collections must not change between the
    // reference and the last row.
    EXPECT_EQ(ids(call("caldav_get_calendars", {{"accountId", id}})), calendars);
    EXPECT_EQ(ids(call("carddav_get_addressbooks", {{"accountId", id}})), books);
  }
}

TEST_F(DavAnyServerTest, DiscoveryThatFailedIsTriedAgain) {
  const std::string calendar = path_of(make_calendar(random_id(), "Later", "#000000"));
  // The server is down before the account makes its first call, so this account has not discovered
  // anything yet.
  stand_in_.set({.down = true});
  const std::string id = account(stand_in_.url("/"), std::nullopt);
  json down = call("caldav_get_calendars", {{"accountId", id}});
  ASSERT_TRUE(down.contains("error")) << down;
  // The server is back and the same account asks again. A failure kept as the result of discovery
  // would make this call fail as well.
  stand_in_.set({});
  const auto calendars = ids(call("caldav_get_calendars", {{"accountId", id}}));
  EXPECT_TRUE(std::count(calendars.begin(), calendars.end(), stand_in_.url(calendar)));
}

TEST_F(DavAnyServerTest, NonMultistatusAnswerIsAnError) {
  // A plain web server at the URL: its 200 page is no list of calendars.
  TestHttpServer web([](const HttpRequest&) {
    return HttpReply{200, "<html><body>Welcome</body></html>", {{"Content-Type", "text/html"}}};
  });
  const std::string id = account(web.url("/"), std::nullopt);
  json reply = call("caldav_get_calendars", {{"accountId", id}});
  ASSERT_TRUE(reply.contains("error")) << reply;
  // The user should learn the status the server gave, while the text of the page stays out of the
  // message.
  EXPECT_NE(reply["error"].get<std::string>().find("200 OK"), std::string::npos) << reply;
  EXPECT_EQ(reply["error"].get<std::string>().find("Welcome"), std::string::npos) << reply;

  // A refusal with an HTML page as its body. The run of 300 letters makes it easy to see whether
  // page text has slipped into the error.
  TestHttpServer refusing([](const HttpRequest&) {
    return HttpReply{401,
                     "<!DOCTYPE html><html><head><title>401 Unauthorized</title></head><body>" +
                         std::string(300, 'x') + "</body></html>",
                     {{"Content-Type", "text/html; charset=utf-8"}}};
  });
  const std::string refused = account(refusing.url("/dav/"), std::nullopt);
  reply = call("caldav_get_calendars", {{"accountId", refused}});
  ASSERT_TRUE(reply.contains("error")) << reply;
  const std::string text = reply["error"];
  EXPECT_NE(text.find("401 Unauthorized"), std::string::npos) << text;
  // The status text also occurs in the page's title, so finding it proves little by itself. No
  // markup and no run of x may come with it.
  EXPECT_EQ(text.find("<"), std::string::npos) << text;
  EXPECT_EQ(text.find("xxx"), std::string::npos) << text;
}

TEST_F(DavAnyServerTest, ACertificateForAnotherHostIsNamedSo) {
  // With the test CA trusted, the host name is the one thing wrong with the certificate. Without
  // this variable the chain itself would fail, and the message would be about trust. It has to be
  // set before the client connects.
  ScopedEnv ca("SSL_CERT_FILE", peer_value("certs", "CA_FILE"));
  WrongHostTlsServer server;
  const std::string id = account(server.url(), std::nullopt);
  json reply = call("caldav_get_calendars", {{"accountId", id}});
  ASSERT_TRUE(reply.contains("error")) << reply;
  const std::string text = reply["error"];
  // The two checks belong together: the message must name the actual reason and must not blame the
  // issuer.
  EXPECT_NE(text.find("not valid for this host name"), std::string::npos) << text;
  EXPECT_EQ(text.find("not trusted"), std::string::npos) << text;
}

TEST_F(DavAnyServerTest, ContactsFromServersThatRefuseFiltersAndStaleTokens) {
  struct Row {
    const char* what;
    DavStandIn::Rules rules;
    const char* listing;     // what the full listing must have sent
    bool token_by_propfind;  // listed by a query, its token by a depth-0 PROPFIND
  };
  // Each row leaves the client another way to its first listing: a query with an empty filter, a
  // multiget of cards that a sync-collection named without their data, or one sync-collection that
  // brings the data along.
  for (const Row& row :
       {Row{"filter refused",
            {.refuse_filters = true, .refuse_sync_tokens = true, .refuse_sync_data = true},
            "<CR:filter/>",
            true},
        Row{"every query refused",
            {.refuse_queries = true, .refuse_sync_tokens = true, .sync_without_data = true},
            "addressbook-multiget",
            false},
        Row{"sync-collection with the address data", {}, "sync-collection", false}}) {
    SCOPED_TRACE(row.what);
    // A new book in every row, so that no cards or token cached in an earlier row can answer for
    // it.
    const std::string book = path_of(make_addressbook(random_id(), "Refusing"));
    const std::string direct = radicale_url() + book.substr(1);
    for (const char* name : {"Ann", "Bob"}) {
      ASSERT_EQ(put(direct + name + ".vcf", "text/vcard",
                    crlf({"BEGIN:VCARD", "VERSION:3.0", std::string("UID:") + name,
                          std::string("FN:") + name, "END:VCARD"})),
                201);
    }
    // The rules apply before the account makes a request, and clearing the record makes the first
    // listing the start of it.
    stand_in_.set(row.rules);
    stand_in_.clear();
    const std::string id = account(std::nullopt, stand_in_.url(home_path()));
    const std::string book_id = stand_in_.url(book);
    EXPECT_EQ(names(contacts(id, book_id)), (std::vector<std::string>{"Ann", "Bob"}));
    const auto sent = stand_in_.requests();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const HttpRequest& r) {
      return r.method == "REPORT" && r.body.find(row.listing) != std::string::npos;
    }));
    // The token comes with the listing's own sync-collection; only a server that refuses
    // the address data there is asked for it by a depth-0 PROPFIND beside the query.
    EXPECT_EQ(std::any_of(sent.begin(), sent.end(),
                          [](const HttpRequest& r) {
                            // Discovery may send PROPFINDs of its own, so the method is not
                            // enough: this one asks about the collection itself, at depth 0, and
                            // for its sync-token.
                            return r.method == "PROPFIND" && r.header("Depth") == "0" &&
                                   r.body.find("sync-token") != std::string::npos;
                          }),
              row.token_by_propfind);
    EXPECT_EQ(std::any_of(sent.begin(), sent.end(),
                          [](const HttpRequest& r) {
                            // In these rows the query and the PROPFIND for the token go together,
                            // so one flag states what to expect of both.
                            return r.body.find("addressbook-query") != std::string::npos;
                          }),
              row.token_by_propfind);

    // Another client removes Bob and adds Cid; the stored token is answered with 500.
    ASSERT_EQ(curl_status({"-X", "DELETE", direct + "Bob.vcf"}), 200);
    ASSERT_EQ(put(direct + "Cid.vcf", "text/vcard",
                  crlf({"BEGIN:VCARD", "VERSION:3.0", "UID:Cid", "FN:Cid", "END:VCARD"})),
              201);
    // From here the record holds just the second listing, which has to begin with the token stored
    // by the first.
    stand_in_.clear();
    // Ann and Bob without Bob, plus Cid. Bob would still be listed if the cards of a new full
    // listing were merely added to the cache.
    EXPECT_EQ(names(contacts(id, book_id)), (std::vector<std::string>{"Ann", "Cid"}));
    const auto again = stand_in_.requests();
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), [](const HttpRequest& r) {
      return r.method == "REPORT" && r.body.find("<sync-token>") != std::string::npos;
    }));
    // The cache was replaced, not added to: a listing from it shows the same.
    stand_in_.set({});
    EXPECT_EQ(names(contacts(id, book_id)), (std::vector<std::string>{"Ann", "Cid"}));
  }
}

TEST_F(DavAnyServerTest, ChangesFromAnOldCopyAreConflicts) {
  const std::string calendar = make_calendar(random_id(), "Shared", "#000000");
  const std::string book = make_addressbook(random_id(), "Shared book");
  const std::string id =
      account(radicale_url() + radicale_user() + "/", radicale_url() + radicale_user() + "/");
  const std::string event_text =
      crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//x//EN", "BEGIN:VEVENT", "UID:shared",
            "DTSTAMP:20250101T000000Z", "DTSTART:20250305T090000Z", "DTEND:20250305T100000Z",
            "SUMMARY:Plan", "LOCATION:Room 1", "END:VEVENT", "END:VCALENDAR"});
  const std::string card_text =
      crlf({"BEGIN:VCARD", "VERSION:3.0", "UID:shared", "FN:Ann Old", "END:VCARD"});
  // The other client replaces old_line with new_line, then the page tries to delete or update the
  // version it read before.
  struct Row {
    const char* what;
    bool event;
    std::string old_line, new_line;
    bool delete_it;
  };
  // The LOCATION row changes a field that the page does not touch. It is a conflict all the same,
  // because the object as a whole has a new version.
  for (const Row& row :
       {Row{"event SUMMARY, update", true, "SUMMARY:Plan", "SUMMARY:Other", false},
        Row{"event LOCATION, delete", true, "LOCATION:Room 1", "LOCATION:Room 2", true},
        Row{"event SUMMARY, delete", true, "SUMMARY:Plan", "SUMMARY:Other", true},
        Row{"contact, update", false, "FN:Ann Old", "FN:Ann Other", false},
        Row{"contact, delete", false, "FN:Ann Old", "FN:Ann Other", true}}) {
    SCOPED_TRACE(row.what);
    const std::string collection = row.event ? calendar : book;
    const std::string url = collection + (row.event ? "shared.ics" : "shared.vcf");
    const char* type = row.event ? "text/calendar" : "text/vcard";
    // Removes what the previous row left behind. The status is ignored, since in the first row for
    // a type there is nothing to delete.
    curl_status({"-X", "DELETE", url});
    const std::string original = row.event ? event_text : card_text;
    ASSERT_EQ(put(url, type, original), 201);
    // This read settles which version the client knows. The deletes below pass no etag, so the
    // client has to remember it from here.
    json read = row.event ? events(id, collection, "20250305T000000Z", "20250306T000000Z")
                          : contacts(id, collection);
    ASSERT_EQ(read.size(), 1u) << read;
    std::string changed = original;
    // The old line has to occur in the text: if find() came back without a match, replace() would
    // throw.
    changed.replace(changed.find(row.old_line), row.old_line.size(), row.new_line);
    const int replaced = put(url, type, changed);
    // Servers may answer a replacement with either status, so both are accepted.
    ASSERT_TRUE(replaced == 201 || replaced == 204) << replaced;
    // Fetched back because the server may store the text in another form than it was sent; the
    // last check compares like with like.
    const std::string theirs = fetch(url);

    json page = read[0];
    json reply;
    if (row.event) {
      page["summary"] = "Mine";
      reply = row.delete_it
                  ? call("caldav_delete_event",
                         {{"accountId", id}, {"calendarId", collection}, {"uid", "shared"}})
                  : call("caldav_update_event", {{"accountId", id},
                                                 {"calendarId", collection},
                                                 {"uid", "shared"},
                                                 {"event", page}});
    } else {
      page["full_name"] = "Mine";
      reply = row.delete_it
                  ? call("carddav_delete_contact",
                         {{"accountId", id}, {"addressbookId", collection}, {"uid", "shared"}})
                  : call("carddav_update_contact", {{"accountId", id},
                                                    {"addressbookId", collection},
                                                    {"uid", "shared"},
                                                    {"contact", page}});
    }
    ASSERT_TRUE(reply.contains("error")) << reply;
    EXPECT_NE(reply["error"].get<std::string>().find("changed on the server"), std::string::npos)
        << reply;
    // An error reply alone is not enough: the other client's version must still be on the server,
    // neither overwritten nor deleted.
    EXPECT_EQ(fetch(url), theirs);
  }
}

TEST_F(DavAnyServerTest, UpdatesKeepWhatTheRecordDoesNotHold) {
  const std::string calendar = make_calendar(random_id(), "Keep", "#000000");
  const std::string book = make_addressbook(random_id(), "Keep book");
  const std::string id =
      account(radicale_url() + radicale_user() + "/", radicale_url() + radicale_user() + "/");
  ASSERT_EQ(put(calendar + "series.ics", "text/calendar", kSeries), 201);
  // Taken from the server and not from kSeries, so that any rewriting by the server shows on both
  // sides of the comparison.
  const std::string event_before = fetch(calendar + "series.ics");
  // The day of the first occurrence, so the listing holds one entry out of the whole series.
  json listed = events(id, calendar, "20250101T000000Z", "20250102T000000Z");
  ASSERT_EQ(listed.size(), 1u) << listed;
  json event = listed[0];
  event.erase("recurrence_id");  // the series, not its first occurrence
  // The comma makes the update escape the text, which is checked in the stored object below.
  event["summary"] = "Weekly sync, renamed";
  ASSERT_EQ(
      call("caldav_update_event",
           {{"accountId", id}, {"calendarId", calendar}, {"uid", "series-1"}, {"event", event}}),
      nullptr);
  const std::string event_after = fetch(calendar + "series.ics");
  // A new version has a new DTSTAMP (RFC 5545 section 3.8.7.2).
  EXPECT_EQ(lines_without(event_after, {"SUMMARY", "DTSTAMP"}),
            lines_without(event_before, {"SUMMARY", "DTSTAMP"}));
  // The first DTSTAMP in the text is the one compared, and the update must have replaced it.
  EXPECT_NE(line_of(event_after, "DTSTAMP"), line_of(event_before, "DTSTAMP"));
  EXPECT_EQ(line_of(event_after, "SUMMARY"), "SUMMARY:Weekly sync\\, renamed");
  // The comparison above ignores SUMMARY lines in both VEVENTs, so the title of the moved
  // occurrence needs its own check: renaming the series must leave it alone.
  EXPECT_NE(event_after.find("SUMMARY:Weekly sync (moved)"), std::string::npos);

  // Holds properties the contact record has no field for, and groups in which a label refers to
  // its EMAIL or TEL by a shared prefix. An update that rebuilt the card from the record would
  // lose them.
  const std::string card =
      crlf({"BEGIN:VCARD", "VERSION:3.0", "UID:keep", "FN:Ann Keep", "N:Keep;Ann;;;",
            "GEO:37.386013;-122.082932", "ROLE:Lead", "TZ:-05:00", "X-OTHER-CLIENT:yes",
            "item1.EMAIL;TYPE=INTERNET:ann@example.com", "item1.X-ABLabel:Private",
            "item2.TEL:+1 555 0100", "item2.X-ABLabel:Desk", "END:VCARD"});
  ASSERT_EQ(put(book + "keep.vcf", "text/vcard", card), 201);
  const std::string card_before = fetch(book + "keep.vcf");
  json read = contacts(id, book);
  ASSERT_EQ(read.size(), 1u) << read;
  json contact = read[0];
  // The card has no TITLE so far, so the update must add a line, not just replace one.
  contact["title"] = "Chief";
  ASSERT_EQ(
      call("carddav_update_contact",
           {{"accountId", id}, {"addressbookId", book}, {"uid", "keep"}, {"contact", contact}}),
      nullptr);
  const std::string card_after = fetch(book + "keep.vcf");
  // Apart from TITLE, the lines must match in content and order, group prefixes included.
  EXPECT_EQ(lines_without(card_after, {"TITLE"}), lines_without(card_before, {"TITLE"}));
  EXPECT_EQ(line_of(card_after, "TITLE"), "TITLE:Chief");
}

TEST_F(DavAnyServerTest, EachDayOfARecurringSeries) {
  const std::string calendar = path_of(make_calendar(random_id(), "Series", "#000000"));
  ASSERT_EQ(put(radicale_url() + calendar.substr(1) + "series.ics", "text/calendar", kSeries), 201);
  // The window from "from" to "to" is in UTC, while "starts" holds the local time in Berlin, as
  // the events carry it.
  struct Day {
    const char* what;
    const char* from;
    const char* to;
    std::vector<std::string> starts;
    std::string summary;
  };
  // Counting weekly from 1 January, the tenth date is 5 March. The excluded 22 January and the
  // moved 29 January still use up two of the ten, so 12 March is empty. The moved occurrence
  // starts at 14:00 in Berlin, 13:00 UTC, and so falls into the window of 30 January. Where no
  // start is expected, the summary is not compared.
  const std::vector<Day> days = {
      {"first", "20250101T000000Z", "20250102T000000Z", {"20250101T100000"}, "Weekly sync"},
      {"third", "20250115T000000Z", "20250116T000000Z", {"20250115T100000"}, "Weekly sync"},
      {"excluded", "20250122T000000Z", "20250123T000000Z", {}, ""},
      {"moved from", "20250129T000000Z", "20250130T000000Z", {}, ""},
      {"moved to",
       "20250130T000000Z",
       "20250131T000000Z",
       {"20250130T140000"},
       "Weekly sync (moved)"},
      {"sixth", "20250205T000000Z", "20250206T000000Z", {"20250205T100000"}, "Weekly sync"},
      {"tenth", "20250305T000000Z", "20250306T000000Z", {"20250305T100000"}, "Weekly sync"},
      {"after the last", "20250312T000000Z", "20250313T000000Z", {}, ""},
      {"two weeks",
       "20250201T000000Z",
       "20250215T000000Z",
       {"20250205T100000", "20250212T100000"},
       "Weekly sync"}};
  // The second pass uses a server that matches a time range against first occurrences only. The
  // same days are expected, so the client must not rely on the server's filter to find later
  // occurrences.
  for (bool first_only : {false, true}) {
    stand_in_.set({.first_occurrence_only = first_only});
    // A new account for each pass, so the second cannot use what the first has learned about the
    // server.
    const std::string id = account(stand_in_.url(home_path()), std::nullopt);
    for (const Day& day : days) {
      SCOPED_TRACE(std::string(day.what) + (first_only ? ", first occurrences only" : ""));
      json listed = events(id, stand_in_.url(calendar), day.from, day.to);
      ASSERT_TRUE(listed.is_array()) << listed;
      std::vector<std::string> starts;
      for (const auto& e : listed) {
        starts.push_back(e["start"]);
        // The moved occurrence shares the UID of the series; its start and summary are what set it
        // apart.
        EXPECT_EQ(e["uid"], "series-1");
        EXPECT_EQ(e["summary"], day.summary);
      }
      // The starts are compared in the order listed, so the two weeks must give 5 February before
      // 12 February.
      EXPECT_EQ(starts, day.starts);
    }
  }
}

TEST_F(DavAnyServerTest, GroupedVCardPropertiesAreRead) {
  const std::string book = make_addressbook(random_id(), "Groups");
  // The part before the dot is a group name, not part of the property: "item1.EMAIL" has to be
  // read as EMAIL and "item2.TEL" as TEL.
  ASSERT_EQ(
      put(book + "g.vcf", "text/vcard",
          crlf({"BEGIN:VCARD", "VERSION:3.0", "UID:g", "FN:Grouped",
                "item1.EMAIL;type=INTERNET;type=pref:g@example.com", "item1.X-ABLabel:_$!<Home>!$_",
                "item2.TEL;type=CELL:+49 30 1234", "END:VCARD"})),
      201);
  const std::string id = account(std::nullopt, radicale_url() + radicale_user() + "/");
  json read = contacts(id, book);
  ASSERT_EQ(read.size(), 1u) << read;
  ASSERT_EQ(read[0]["emails"].size(), 1u) << read;
  EXPECT_EQ(read[0]["emails"][0]["value"], "g@example.com");
  ASSERT_EQ(read[0]["phones"].size(), 1u) << read;
  EXPECT_EQ(read[0]["phones"][0]["value"], "+49 30 1234");
  // The label comes from the TYPE parameter, in lower case although the card writes CELL.
  EXPECT_EQ(read[0]["phones"][0]["label"], "cell");
}

TEST_F(DavAnyServerTest, InputThatNoListingWouldShowIsRefusedOrMended) {
  const std::string calendar = make_calendar(random_id(), "Own", "#000000");
  // A neighbour of the test's calendar in the same home. The UID "../cal2/x" would lead there if
  // it were put into the URL as it is.
  const std::string other = radicale_url() + radicale_user() + "/cal2/";
  const std::string book = make_addressbook(random_id(), "Own book");
  const std::string id =
      account(radicale_url() + radicale_user() + "/", radicale_url() + radicale_user() + "/");
  auto create_event = [&](const json& event) {
    return call("caldav_create_event",
                {{"accountId", id}, {"calendarId", calendar}, {"event", event}});
  };
  json empty = create_event(event_json("e1", "no start", "", ""));
  ASSERT_TRUE(empty.contains("error")) << empty;
  json unreadable = create_event(event_json("e2", "bad start", "next tuesday", ""));
  ASSERT_TRUE(unreadable.contains("error")) << unreadable;
  // A window of two centuries shows that neither refused event was stored.
  EXPECT_EQ(events(id, calendar, "19000101T000000Z", "21000101T000000Z"), json::array());

  json nameless =
      call("carddav_create_contact",
           {{"accountId", id}, {"addressbookId", book}, {"contact", contact_json("c1", "")}});
  ASSERT_TRUE(nameless.contains("error")) << nameless;
  // The name is empty here too, but there is an address to show instead. The contact is accepted,
  // and the listing below has the address as its full name.
  EXPECT_EQ(
      call("carddav_create_contact", {{"accountId", id},
                                      {"addressbookId", book},
                                      {"contact", contact_json("c2", "", "mail@example.com")}}),
      "c2");
  EXPECT_EQ(names(contacts(id, book)), std::vector<std::string>{"mail@example.com"});

  // The first UID holds a slash, characters with a meaning in iCalendar text, a space and a
  // non-ASCII letter. The second looks like a relative path. Both must come back unchanged from
  // create and from the listing.
  for (const std::string uid : {"a/b;c,d ü", "../cal2/x"}) {
    SCOPED_TRACE(uid);
    ASSERT_EQ(create_event(event_json(uid, "odd uid", "20250401T090000Z", "20250401T100000Z")),
              uid);
    json listed = events(id, calendar, "20250401T000000Z", "20250402T000000Z");
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["uid"], uid);
    // No resource may have appeared in the neighbouring collection under the name the path would
    // lead to.
    EXPECT_EQ(curl_status({"-X", "PROPFIND", "-H", "Depth: 0", other + "x.ics"}), 404);
    json changed = listed[0];
    changed["summary"] = "renamed";
    // The event has to be found again by its odd UID, whatever name its resource was given.
    EXPECT_EQ(call("caldav_update_event",
                   {{"accountId", id}, {"calendarId", calendar}, {"uid", uid}, {"event", changed}}),
              nullptr);
    listed = events(id, calendar, "20250401T000000Z", "20250402T000000Z");
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["summary"], "renamed");
    EXPECT_EQ(
        call("caldav_delete_event", {{"accountId", id}, {"calendarId", calendar}, {"uid", uid}}),
        nullptr);
    // Confirms that the delete reached the event itself, and leaves the calendar empty for the
    // next UID.
    EXPECT_EQ(events(id, calendar, "20250401T000000Z", "20250402T000000Z"), json::array());

    // The same round for contacts: create, update and delete have to agree on where a card with
    // such a UID is stored.
    ASSERT_EQ(
        call("carddav_create_contact",
             {{"accountId", id}, {"addressbookId", book}, {"contact", contact_json(uid, "Odd")}}),
        uid);
    EXPECT_EQ(call("carddav_update_contact", {{"accountId", id},
                                              {"addressbookId", book},
                                              {"uid", uid},
                                              {"contact", contact_json(uid, "Odd renamed")}}),
              nullptr);
    EXPECT_EQ(
        call("carddav_delete_contact", {{"accountId", id}, {"addressbookId", book}, {"uid", uid}}),
        nullptr);
  }
  // Just the contact made before the loop is left, so the updates made no second card and the
  // deletes removed the odd ones.
  EXPECT_EQ(names(contacts(id, book)), std::vector<std::string>{"mail@example.com"});
}

}  // namespace
}  // namespace zelvo::test
