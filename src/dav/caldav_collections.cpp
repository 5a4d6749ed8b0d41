#include "dav/caldav_collections.h"

#include <fmt/format.h>

#include "dav/caldav_adapter.h"
#include "dav/debug_log.h"
#include "dav/text/content_line.h"
#include "dav/url.h"
#include "dav/xml.h"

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

// The display name, decoded and trimmed, or the href when there is none.
std::string collection_name(const std::string& prop, const std::string& href) {
  if (auto name = find_tag(prop, "displayname")) {
    std::string text(trim_white_space(xml_text(*name)));
    if (!text.empty()) return text;
  }
  return href;
}

}  // namespace

std::vector<CalendarInfo> calendars_from_multistatus(std::string_view body,
                                                     const std::string& request_url) {
  caldav_debug_log(fmt::format("[get_calendars] response body len={}\n{}\n", body.size(), body));
  const auto responses = find_all_tags(body, "response");
  caldav_debug_log(fmt::format("[get_calendars] find_all_tags(response) returned {} entries\n",
                               responses.size()));
  std::vector<CalendarInfo> calendars;
  for (size_t i = 0; i < responses.size(); ++i) {
    const std::string& response = responses[i];
    auto href_element = find_tag(response, "href");
    if (!href_element) {
      caldav_debug_log(fmt::format("  response[{}] no href, skip\n", i));
      continue;
    }
    const std::string href = href_text(*href_element);
    const std::string resourcetype = find_tag(response, "resourcetype").value_or("");
    caldav_debug_log(
        fmt::format("  response[{}] href={} resourcetype={}\n", i, href, resourcetype));
    const std::string lowered = ascii_lower_case(resourcetype);
    if (lowered.find("calendar") == std::string::npos) {
      caldav_debug_log("    → skipped: no 'calendar' in resourcetype\n");
      continue;
    }
    if (lowered.find("<c:calendar") == std::string::npos &&
        lowered.find(":calendar/") == std::string::npos &&
        lowered.find("<calendar") == std::string::npos) {
      caldav_debug_log("    → skipped: no <c:calendar / :calendar/ / <calendar pattern\n");
      continue;
    }
    auto prop = ok_propstat_prop(response);
    if (!prop) {
      caldav_debug_log("    → skipped: no OK propstat\n");
      continue;
    }
    CalendarInfo calendar;
    calendar.name = collection_name(*prop, href);
    if (auto color = find_tag(*prop, "calendar-color")) {
      std::string text(trim_white_space(xml_text(*color)));
      if (!text.empty()) calendar.color = std::move(text);
    }
    calendar.id = resolve_href(request_url, href);
    caldav_debug_log(fmt::format("    → ACCEPTED as calendar: {}\n", calendar.id));
    calendars.push_back(std::move(calendar));
  }
  caldav_debug_log(fmt::format("[get_calendars] returning {} calendars\n", calendars.size()));
  return calendars;
}

std::vector<AddressBookInfo> addressbooks_from_multistatus(std::string_view body,
                                                           const std::string& request_url) {
  std::vector<AddressBookInfo> books;
  for (const std::string& response : find_all_tags(body, "response")) {
    auto href_element = find_tag(response, "href");
    if (!href_element) continue;
    const std::string href = href_text(*href_element);
    const std::string resourcetype = find_tag(response, "resourcetype").value_or("");
    if (ascii_lower_case(resourcetype).find("addressbook") == std::string::npos) continue;
    auto prop = ok_propstat_prop(response);
    if (!prop) continue;
    books.push_back(AddressBookInfo{resolve_href(request_url, href), collection_name(*prop, href)});
  }
  return books;
}

Result<std::vector<CalendarInfo>> CalDavAdapter::get_calendars() {
  const DavHomeSets homes = discover();
  const std::string home = homes.calendar_home.value_or(base_url_);
  caldav_debug_log(fmt::format("[get_calendars] using home={}\n", home));
  ZELVO_ASSIGN_OR_RETURN(std::string body, dav_propfind(dav_, home, kCalendarListBody, "1"));
  auto calendars = calendars_from_multistatus(body, home);
  for (const auto& calendar : calendars) remember_listed(calendar.id);
  return calendars;
}

Result<std::vector<AddressBookInfo>> CalDavAdapter::get_addressbooks() {
  const DavHomeSets homes = discover();
  const std::string home = homes.addressbook_home.value_or(base_url_);
  ZELVO_ASSIGN_OR_RETURN(std::string body, dav_propfind(dav_, home, kAddressBookListBody, "1"));
  auto books = addressbooks_from_multistatus(body, home);
  for (const auto& book : books) remember_listed(book.id);
  return books;
}

}  // namespace zelvo::dav
