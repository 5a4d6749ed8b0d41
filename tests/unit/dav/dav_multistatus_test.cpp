// Reading the servers' multistatus answers: collection lists, event listings, contact listings
// and sync-collection changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/caldav_collections.h"
#include "dav/caldav_events.h"
#include "dav/carddav_sync.h"

namespace zelvo::dav {
namespace {

std::string response(const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
  return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
         "</d:prop><d:status>" + status + "</d:status></d:propstat></d:response>";
}

std::string multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
         "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:card=\"urn:ietf:params:xml:ns:carddav\" xmlns:x=\"http://apple.com/ns/ical/\" "
         "xmlns:cs=\"http://calendarserver.org/ns/\">" +
         responses + "</d:multistatus>";
}

TEST(CalendarList, KeepsCalendarsWithTheirNamesAndColours) {
  const std::string body = multistatus(
      response("/dav/cal/", "<d:resourcetype><d:collection/></d:resourcetype>") +
      response("/dav/cal/work/",
               "<d:resourcetype><d:collection/><cal:calendar/></d:resourcetype>"
               "<d:displayname>A &amp; B</d:displayname>"
               "<x:calendar-color> #FF0000FF </x:calendar-color>") +
      response("/dav/cal/proxy/",
               "<d:resourcetype><d:collection/><cs:calendar-proxy-read/></d:resourcetype>") +
      response("/dav/cal/home/",
               "<d:resourcetype><C:calendar/></d:resourcetype>"
               "<d:displayname>  </d:displayname><x:calendar-color/>") +
      response("/dav/cal/gone/", "<d:resourcetype><c:calendar/></d:resourcetype>",
               "HTTP/1.1 404 Not Found") +
      "<d:response><d:propstat/></d:response>");
  const auto listed = calendars_from_multistatus(body, "https://dav.example.com/dav/cal/");
  ASSERT_TRUE(listed) << listed.error();
  const auto& calendars = *listed;
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0].id, "https://dav.example.com/dav/cal/work/");
  EXPECT_EQ(calendars[0].name, "A & B");
  EXPECT_EQ(calendars[0].color, "#FF0000FF");
  EXPECT_TRUE(calendars[0].writable);
  EXPECT_EQ(calendars[1].id, "https://dav.example.com/dav/cal/home/");
  EXPECT_EQ(calendars[1].name, "/dav/cal/home/");
  EXPECT_EQ(calendars[1].color, std::nullopt);
}

TEST(CalendarList, HrefsAreDecodedAndResolvedAgainstTheRequest) {
  const auto calendars = dav::calendars_from_multistatus(
      multistatus(response("a&amp;b/", "<d:resourcetype><cal:calendar/></d:resourcetype>")),
      "http://127.0.0.1:5232/user1/");
  ASSERT_TRUE(calendars);
  ASSERT_EQ(calendars->size(), 1u);
  EXPECT_EQ((*calendars)[0].id, "http://127.0.0.1:5232/user1/a&b/");
}

TEST(AddressBookList, KeepsAddressBooks) {
  const std::string body =
      multistatus(response("/u/", "<d:resourcetype><d:collection/></d:resourcetype>") +
                  response("/u/book/",
                           "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>"
                           "<d:displayname>Friends</d:displayname>") +
                  response("/u/cal/", "<d:resourcetype><cal:calendar/></d:resourcetype>"));
  const auto books = addressbooks_from_multistatus(body, "https://h/u/");
  ASSERT_TRUE(books);
  ASSERT_EQ(books->size(), 1u);
  EXPECT_EQ((*books)[0].id, "https://h/u/book/");
  EXPECT_EQ((*books)[0].name, "Friends");
  // A page that is no multistatus is an error, not an empty list.
  EXPECT_FALSE(addressbooks_from_multistatus("<html><body>Welcome</body></html>", "https://h/u/"));
}

TEST(EventListing, RangeQueryAndEvents) {
  const std::string query = dav::event_range_query("20250301T000000Z", "20250401T000000Z");
  EXPECT_NE(query.find("<C:time-range start=\"20250301T000000Z\" end=\"20250401T000000Z\"/>"),
            std::string::npos);
  EXPECT_EQ(query.back(), '>');

  const std::string vevent =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20250301T090000Z\r\n"
      "SUMMARY:a &amp; b\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string body = multistatus(
      response("/c/e1.ics",
               "<d:getetag>\"1\"</d:getetag><C:calendar-data>" + vevent + "</C:calendar-data>") +
      response("/c/e1b.ics", "<C:calendar-data><![CDATA[" + vevent + "]]></C:calendar-data>") +
      response("/c/empty.ics", "<C:calendar-data>  </C:calendar-data>") +
      response("/c/none.ics", "<d:getetag>\"2\"</d:getetag>") +
      response("/c/bad.ics", "<C:calendar-data>BEGIN:VEVENT\nEND:VEVENT</C:calendar-data>"));
  const auto listed = events_from_multistatus(body, "https://h/c/");
  ASSERT_TRUE(listed) << listed.error();
  const auto& events = *listed;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].summary, "a & b");
  EXPECT_EQ(events[0].calendar_id, "https://h/c/");
  EXPECT_EQ(events[1].summary, "a &amp; b");  // CDATA is text as written
  EXPECT_TRUE(events_from_multistatus(multistatus(""), "c")->empty());
}

TEST(ContactListing, ParsesAddressData) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c1\r\nFN:A &amp; B\r\nEND:VCARD";
  const std::string body = multistatus(
      response("/book/c1.vcf", "<d:getetag>W/\"weak-1\"</d:getetag><card:address-data>" + card +
                                   "</card:address-data>") +
      response("/book/nofn.vcf",
               "<card:address-data>BEGIN:VCARD\nUID:x\nEND:VCARD</card:address-data>") +
      "<d:response><d:propstat><d:prop><card:address-data>" + card +
      "</card:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "</d:response>");
  const auto parsed = parse_contact_multistatus("https://h/book/", body, "https://h/book/");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& entries = *parsed;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].contact.uid, "c1");
  EXPECT_EQ(entries[0].contact.full_name, "A & B");
  EXPECT_EQ(entries[0].contact.addressbook_id, "https://h/book/");
  EXPECT_EQ(entries[0].etag, "W/\"weak-1\"");
  EXPECT_EQ(entries[0].href, "https://h/book/c1.vcf");
}

TEST(SyncChanges, RemovedOnlyByTheResponsesOwnStatus) {
  const std::string body =
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"urn:x\">"
      "<d:response><d:href>/book/gone.vcf</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
      "</d:response>"
      "<d:response><d:href>/book/gone2.vcf</d:href><d:status>HTTP/1.1 410 Gone</d:status>"
      "</d:response>" +
      response("/book/new.vcf", "<d:getetag>\"n\"</d:getetag>") +
      // A changed member whose answer also reports a property it does not have (404 propstat).
      "<d:response><d:href>/book/changed.vcf</d:href>"
      "<d:propstat><d:prop><x:other/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status>"
      "</d:propstat>"
      "<d:propstat><d:prop><d:getetag>\"c\"</d:getetag></d:prop>"
      "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
      "<d:response><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
      "<d:sync-token> http://h/sync/1?a=1&amp;b=2 </d:sync-token></d:multistatus>";
  auto changes = dav::parse_sync_changes(body, "https://h/book/");
  ASSERT_TRUE(changes) << changes.error();
  EXPECT_EQ(changes->token, "http://h/sync/1?a=1&b=2");
  EXPECT_EQ(changes->removed,
            (std::vector<std::string>{"https://h/book/gone.vcf", "https://h/book/gone2.vcf"}));
  EXPECT_EQ(changes->changed,
            (std::vector<std::string>{"https://h/book/new.vcf", "https://h/book/changed.vcf"}));
  EXPECT_EQ(changes->raw_hrefs, (std::vector<std::string>{"/book/new.vcf", "/book/changed.vcf"}));

  auto no_token = parse_sync_changes(multistatus("<d:sync-token>  </d:sync-token>"), "https://h/");
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error(), "server did not return new sync-token");
}

TEST(SyncListing, ContactsWithTheirDataAndTheMembersToFetch) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:Ann\r\nEND:VCARD\r\n";
  const std::string body =
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">" +
      // The collection itself, as some servers list it.
      response("/book/", "<d:getetag>\"b\"</d:getetag>") +
      response("/book/a.vcf",
               "<d:getetag>\"a\"</d:getetag><card:address-data>" + card + "</card:address-data>") +
      // A member answered without its data, one whose data is no vCard, one removed.
      response("/book/b.vcf", "<d:getetag>\"b\"</d:getetag>") +
      response("/book/c.vcf", "<card:address-data>not a card</card:address-data>") +
      "<d:response><d:href>/book/gone.vcf</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
      "</d:response>"
      "<d:sync-token>http://h/sync/7</d:sync-token></d:multistatus>";
  auto listing = parse_sync_listing(body, "https://h/book/", "https://h/book/");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->token, "http://h/sync/7");
  ASSERT_EQ(listing->contacts.size(), 1u);
  EXPECT_EQ(listing->contacts[0].contact.uid, "a");
  EXPECT_EQ(listing->contacts[0].etag, "\"a\"");
  EXPECT_EQ(listing->contacts[0].href, "https://h/book/a.vcf");
  EXPECT_EQ(listing->without_data, (std::vector<std::string>{"/book/b.vcf"}));

  auto no_token = parse_sync_listing(multistatus(""), "https://h/book/", "https://h/book/");
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error(), "server did not return new sync-token");
}

TEST(SyncRequests, TokensAndHrefsAreEscaped) {
  EXPECT_NE(dav::sync_collection_query("a&b<c").find("<sync-token>a&amp;b&lt;c</sync-token>"),
            std::string::npos);
  const std::string multiget = dav::multiget_query({"/book/a&b.vcf", "/book/c.vcf"});
  EXPECT_NE(multiget.find("  <href>/book/a&amp;b.vcf</href><href>/book/c.vcf</href>\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvo::dav
