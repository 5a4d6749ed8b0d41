/*
 * Lists the calendars and address books of an account by asking its home collection for its direct
 * children. Each listing method gets the home from discovery, sends a depth-1 PROPFIND, and leaves
 * the choice of responses to a parsing function that needs no connection. Before the list is
 * returned, the id of each collection is recorded as one that may receive the account's
 * credentials. Callers pass these ids back as calendar or address-book ids, so an id must stay the
 * same string from listing to later use.
 */
#include "dav/caldav_collections.h"

#include <fmt/format.h>

#include "dav/caldav_adapter.h"
#include "dav/debug_log.h"
#include "dav/multistatus.h"
#include "dav/url.h"

namespace zelvo::dav {

const char* const kCalendarListBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<propfind xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
    "xmlns:I=\"http://apple.com/ns/ical/\">\n"
    "  <prop>\n"
    "    <resourcetype/>\n"
    "    <displayname/>\n"
    "    <I:calendar-color/>\n"
    "    <C:supported-calendar-component-set/>\n"
    "  </prop>\n"
    "</propfind>";

const char* const kAddressBookListBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<propfind xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <prop>\n"
    "    <resourcetype/>\n"
    "    <displayname/>\n"
    "  </prop>\n"
    "</propfind>";

namespace {

// The display name, trimmed, or the href when there is none.
std::string collection_name(const DavResponse& response) {
  // The fallback is the href as the server wrote it, not the resolved URL that becomes the id.
  std::string name = response.prop_text(kDavNs, "displayname");
  return name.empty() ? response.href : name;
}

// Whether the response's resource type holds that element.
bool has_type(const DavResponse& response, std::string_view ns, std::string_view name) {
  // The type is a set of child elements: a calendar is normally both a collection and a calendar,
  // so the element is looked for among them, not compared with a single value.
  const XmlElement* type = response.prop(kDavNs, "resourcetype");
  return type != nullptr && type->child(ns, name) != nullptr;
}

}  // namespace

Result<std::vector<CalendarInfo>> calendars_from_multistatus(std::string_view body,
                                                             const std::string& request_url) {
  caldav_debug_log(fmt::format("[get_calendars] response body len={}\n{}\n", body.size(), body));
  ZELVO_ASSIGN_OR_RETURN(Multistatus multistatus, parse_multistatus(body));
  caldav_debug_log(fmt::format("[get_calendars] {} responses\n", multistatus.responses.size()));
  std::vector<CalendarInfo> calendars;
  for (size_t i = 0; i < multistatus.responses.size(); ++i) {
    const DavResponse& response = multistatus.responses[i];
    // One unusable response is skipped and does not fail the list; the index serves the debug log
    // only.
    if (response.href.empty()) {
      caldav_debug_log(fmt::format("  response[{}] no href, skip\n", i));
      continue;
    }
    if (!has_type(response, kCalDavNs, "calendar")) {
      caldav_debug_log(
          fmt::format("  response[{}] href={} → skipped: not a calendar\n", i, response.href));
      continue;
    }
    CalendarInfo calendar;
    calendar.name = collection_name(response);
    std::string color = response.prop_text(kAppleIcalNs, "calendar-color");
    // Left unset when the server gives no colour, so callers can tell that from a real value.
    if (!color.empty()) calendar.color = std::move(color);
    // The id is a full URL, because the event methods send their requests straight to it.
    calendar.id = resolve_href(request_url, response.href);
    caldav_debug_log(fmt::format("  response[{}] → ACCEPTED as calendar: {}\n", i, calendar.id));
    calendars.push_back(std::move(calendar));
  }
  caldav_debug_log(fmt::format("[get_calendars] returning {} calendars\n", calendars.size()));
  return calendars;
}

Result<std::vector<AddressBookInfo>> addressbooks_from_multistatus(std::string_view body,
                                                                   const std::string& request_url) {
  ZELVO_ASSIGN_OR_RETURN(Multistatus multistatus, parse_multistatus(body));
  std::vector<AddressBookInfo> books;
  for (const DavResponse& response : multistatus.responses) {
    if (response.href.empty() || !has_type(response, kCardDavNs, "addressbook")) continue;
    books.push_back(
        AddressBookInfo{resolve_href(request_url, response.href), collection_name(response)});
  }
  return books;
}

// A depth-1 answer covers the home as well as its children. When discovery fell back to the
// account's own URL and that URL is itself a calendar, it is therefore still listed.
Result<std::vector<CalendarInfo>> CalDavAdapter::get_calendars() {
  ZELVO_ASSIGN_OR_RETURN(std::string home, calendar_home());
  caldav_debug_log(fmt::format("[get_calendars] using home={}\n", home));
  ZELVO_ASSIGN_OR_RETURN(DavAnswer answer,
                         dav_xml_request(dav_, "PROPFIND", home, kCalendarListBody, "1"));
  // Hrefs are resolved against the URL that answered, which can differ from the home after a
  // redirect; the error below names the home that was asked.
  auto calendars = calendars_from_multistatus(answer.body, answer.url);
  if (!calendars) return err(fmt::format("PROPFIND {}: {}", home, calendars.error()));
  // Without this, a calendar that the server keeps on another origin would be listed here and then
  // refused by check_collection.
  for (const auto& calendar : *calendars) remember_listed(calendar.id);
  return calendars;
}

// Works as get_calendars does, from the CardDAV home; an error of discovery or of the request is
// passed on unchanged.
Result<std::vector<AddressBookInfo>> CalDavAdapter::get_addressbooks() {
  ZELVO_ASSIGN_OR_RETURN(std::string home, addressbook_home());
  ZELVO_ASSIGN_OR_RETURN(DavAnswer answer,
                         dav_xml_request(dav_, "PROPFIND", home, kAddressBookListBody, "1"));
  auto books = addressbooks_from_multistatus(answer.body, answer.url);
  if (!books) return err(fmt::format("PROPFIND {}: {}", home, books.error()));
  // Comes after parsing has succeeded, so a failed listing adds nothing to the accepted URLs.
  for (const auto& book : *books) remember_listed(book.id);
  return books;
}

}  // namespace zelvo::dav
