#include "dav/caldav_events.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include "dav/caldav_adapter.h"

#include "base/uuid.h"
#include "dav/debug_log.h"
#include "dav/input.h"
#include "dav/multistatus.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/ical_event_writer.h"
#include "dav/text/object_patch.h"
#include "dav/url.h"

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

// The series that began before `end`, whatever their first occurrence: a server that matches a
// time range against the first occurrence only does not report them for a later range.
std::string series_query(std::string_view end, bool with_rrule_filter) {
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
      "        <C:time-range end=\"{}\"/>{}\n"
      "      </C:comp-filter>\n"
      "    </C:comp-filter>\n"
      "  </C:filter>\n"
      "</C:calendar-query>",
      end, with_rrule_filter ? "\n        <C:prop-filter name=\"RRULE\"/>" : "");
}

const char* const kAllEventsQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<C:calendar-query xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <prop><getetag/><C:calendar-data/></prop>\n"
    "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\"/>"
    "</C:comp-filter></C:filter>\n"
    "</C:calendar-query>";

std::vector<CalendarObject> calendar_objects(const Multistatus& answer,
                                             const std::string& request_url) {
  std::vector<CalendarObject> objects;
  for (const DavResponse& response : answer.responses) {
    std::string data = response.prop_text(kCalDavNs, "calendar-data");
    if (response.href.empty() || data.empty()) continue;
    objects.push_back(CalendarObject{resolve_href(request_url, response.href),
                                     response.prop_text(kDavNs, "getetag"), std::move(data)});
  }
  return objects;
}

Result<std::vector<records::CalendarEvent>> events_from_multistatus(
    std::string_view body, const std::string& calendar_id) {
  ZELVO_ASSIGN_OR_RETURN(Multistatus answer, parse_multistatus(body));
  std::vector<records::CalendarEvent> events;
  for (const CalendarObject& object : calendar_objects(answer, calendar_id)) {
    if (auto event = parse_vevent(object.text, calendar_id)) events.push_back(*std::move(event));
  }
  return events;
}

Result<std::vector<records::CalendarEvent>> CalDavAdapter::get_events(
    const std::string& calendar_id, const std::string& from, const std::string& to) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  const std::string start = ics_utc_stamp(from);
  const std::string end = ics_utc_stamp(to);
  auto read = [&](const std::string& query) -> Result<std::vector<CalendarObject>> {
    ZELVO_ASSIGN_OR_RETURN(DavAnswer answer,
                           dav_xml_request(dav_, "REPORT", calendar_id, query, "1"));
    auto parsed = parse_multistatus(answer.body);
    if (!parsed) return err(fmt::format("REPORT {}: {}", calendar_id, parsed.error()));
    return calendar_objects(*parsed, calendar_id);
  };
  ZELVO_ASSIGN_OR_RETURN(std::vector<CalendarObject> objects, read(event_range_query(start, end)));
  auto series = read(series_query(end, true));
  if (!series) series = read(series_query(end, false));
  if (series) {
    for (CalendarObject& object : *series) {
      const bool known = std::any_of(objects.begin(), objects.end(), [&](const CalendarObject& o) {
        return o.href == object.href;
      });
      if (!known) objects.push_back(std::move(object));
    }
  } else {
    caldav_debug_log(
        fmt::format("[get_events] series before {} not listed: {}\n", end, series.error()));
  }
  std::vector<records::CalendarEvent> events;
  std::map<std::string, ReadEvent> read_events;
  for (const CalendarObject& object : objects) {
    for (Occurrence& occurrence : event_occurrences(object.text, calendar_id, start, end)) {
      ReadEvent& entry = read_events[occurrence.event.uid];
      entry.resource = ResourceRef{object.href, object.etag, object.text};
      events.push_back(occurrence.event);
      entry.occurrences.push_back(std::move(occurrence));
    }
  }
  remember_events(calendar_id, std::move(read_events));
  return events;
}

Result<std::string> CalDavAdapter::create_event(const std::string& calendar_id,
                                                records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_RETURN_IF_ERROR(normalise_event_times(event));
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav_));
  if (event.uid.empty()) event.uid = base::new_uuid_v4();
  return put_new("create_event", calendar_id, event.uid, ".ics", kCalendarContentType,
                 build_vevent_ics(event));
}

Status CalDavAdapter::update_event(const std::string& calendar_id, const std::string& uid,
                                   records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_RETURN_IF_ERROR(normalise_event_times(event));
  event.uid = uid;
  // The version the page read, and which of its occurrences the page changed: the one listed
  // with the same times (an override is changed in its own component), else the series.
  std::optional<ReadEvent> read = event_read(calendar_id, uid);
  if (!read) {
    ZELVO_ASSIGN_OR_RETURN(auto found,
                           find_by_uid(calendar_id, uid, kAllEventsQuery, "calendar-data"));
    if (!found) return err(fmt::format("update_event: UID {} not found in {}", uid, calendar_id));
    read = ReadEvent{*std::move(found), {}};
  }
  std::string recurrence_id;
  std::optional<records::CalendarEvent> base;
  for (const Occurrence& occurrence : read->occurrences) {
    if (occurrence.event.start == event.start && occurrence.event.end == event.end) {
      base = occurrence.event;
      recurrence_id = occurrence.recurrence_id;
      break;
    }
  }
  if (!base) base = parse_vevent(read->resource.text, calendar_id);
  if (!base) base = records::CalendarEvent{};
  const std::string text = patch_event(read->resource.text, recurrence_id, *base, event);
  ZELVO_ASSIGN_OR_RETURN(std::string etag, put_existing("update_event", uid, read->resource,
                                                        kCalendarContentType, text));
  // The page now holds this version; without an ETag for it the next change looks it up again.
  forget_event(calendar_id, uid);
  if (!etag.empty()) {
    ReadEvent written{ResourceRef{read->resource.href, etag, text}, {}};
    for (Occurrence occurrence : read->occurrences) {
      if (occurrence.recurrence_id != recurrence_id) continue;
      occurrence.event = event;
      written.occurrences.push_back(std::move(occurrence));
      break;
    }
    remember_events(calendar_id, {{uid, std::move(written)}});
  }
  return {};
}

Status CalDavAdapter::delete_event(const std::string& calendar_id, const std::string& uid) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  std::optional<ResourceRef> resource;
  if (auto read = event_read(calendar_id, uid)) resource = read->resource;
  if (!resource) {
    ZELVO_ASSIGN_OR_RETURN(resource,
                           find_by_uid(calendar_id, uid, kAllEventsQuery, "calendar-data"));
    if (!resource) {
      return err(fmt::format("delete_event: UID {} not found in {}", uid, calendar_id));
    }
  }
  ZELVO_RETURN_IF_ERROR(delete_existing("delete_event", uid, *resource));
  forget_event(calendar_id, uid);
  return {};
}

}  // namespace zelvo::dav
