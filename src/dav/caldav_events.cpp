#include "dav/caldav_events.h"

#include <fmt/format.h>

#include "base/uuid.h"
#include "dav/caldav_adapter.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/ical_event_writer.h"
#include "dav/xml.h"

namespace zelvo::dav {

namespace {
constexpr const char* kCalendarContentType = "text/calendar; charset=utf-8";
}  // namespace

std::string event_range_query(std::string_view start, std::string_view end) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<C:calendar-query xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
      "  <prop>\n"
      "    <getetag/>\n"
      "    <C:calendar-data/>\n"
      "  </prop>\n"
      "  <C:filter>\n"
      "    <C:comp-filter name=\"VCALENDAR\">\n"
      "      <C:comp-filter name=\"VEVENT\">\n"
      "        <C:time-range start=\"{}\" end=\"{}\"/>\n"
      "      </C:comp-filter>\n"
      "    </C:comp-filter>\n"
      "  </C:filter>\n"
      "</C:calendar-query>",
      start, end);
}

const char* const kAllEventsQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<C:calendar-query xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <prop><getetag/><C:calendar-data/></prop>\n"
    "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\"/>"
    "</C:comp-filter></C:filter>\n"
    "</C:calendar-query>";

std::vector<records::CalendarEvent> events_from_multistatus(std::string_view body,
                                                            const std::string& calendar_id) {
  std::vector<records::CalendarEvent> events;
  for (const std::string& response : find_all_tags(body, "response")) {
    auto prop = ok_propstat_prop(response);
    if (!prop) continue;
    auto data = find_tag(*prop, "calendar-data");
    if (!data) continue;
    const std::string decoded = xml_text(*data);
    const std::string_view text = trim_white_space(decoded);
    if (text.empty()) continue;
    if (auto event = parse_vevent(text, calendar_id)) events.push_back(*std::move(event));
  }
  return events;
}

Result<std::vector<records::CalendarEvent>> CalDavAdapter::get_events(
    const std::string& calendar_id, const std::string& from, const std::string& to) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_ASSIGN_OR_RETURN(
      std::string body, dav_report(dav_, calendar_id,
                                   event_range_query(ics_utc_stamp(from), ics_utc_stamp(to)), "1"));
  return events_from_multistatus(body, calendar_id);
}

Result<std::string> CalDavAdapter::create_event(const std::string& calendar_id,
                                                records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav_));
  if (event.uid.empty()) event.uid = base::new_uuid_v4();
  return put_new("create_event", calendar_id, event.uid, ".ics", kCalendarContentType,
                 build_vevent_ics(event));
}

Status CalDavAdapter::update_event(const std::string& calendar_id, const std::string& uid,
                                   records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_ASSIGN_OR_RETURN(auto found,
                         find_by_uid(calendar_id, uid, kAllEventsQuery, "calendar-data"));
  if (!found) return err(fmt::format("update_event: UID {} not found in {}", uid, calendar_id));
  event.uid = uid;
  return put_existing("update_event", *found, kCalendarContentType, build_vevent_ics(event));
}

Status CalDavAdapter::delete_event(const std::string& calendar_id, const std::string& uid) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_ASSIGN_OR_RETURN(auto found,
                         find_by_uid(calendar_id, uid, kAllEventsQuery, "calendar-data"));
  if (!found) return err(fmt::format("delete_event: UID {} not found in {}", uid, calendar_id));
  return delete_existing("delete_event", *found);
}

}  // namespace zelvo::dav
