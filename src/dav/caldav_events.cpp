/*
 * Reads, creates, changes and deletes calendar events over CalDAV, with each stored object edited
 * as text. get_events expands objects into occurrences and remembers, by calendar and UID, the
 * resource, ETag and text behind them. update_event and delete_event start from that remembered
 * version, or from one that version_to_change looks up, and write the edited text back on
 * condition that the server still holds it. After a successful write the remembered entry is
 * replaced, or dropped when the reply had no ETag. Each operation checks first that the calendar
 * may receive the account's credentials.
 */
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
#include "dav/text/content_patch.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/ical_event_writer.h"
#include "dav/text/ical_recurrence.h"
#include "dav/text/ical_time_zone.h"
#include "dav/text/object_patch.h"
#include "dav/text/occurrence_edit.h"
#include "dav/url.h"

namespace zelvo::dav {

namespace {
constexpr const char* kCalendarContentType = "text/calendar; charset=utf-8";

std::string unknown_zone(const std::string& tzid) {
  return fmt::format("event time zone {} is not known", tzid);
}
}  // namespace

// Asks for whole objects and not for expanded instances, since recurrences are worked out here
// from the stored text, which later changes also need in full.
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
  // An empty prop-filter matches any event that has the property. Without it the query also
  // returns single events that began before the end, so the caller must expect objects it already
  // has.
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

// Has no time range, so that an event can be found by its UID wherever it lies in time.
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
    // A response without data, such as one for a resource that could not be read, is left out. A
    // missing ETag does not exclude an object; it stays empty.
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
    // Gives at most one event per object, without expanding a series; an object that yields no
    // event is dropped silently.
    if (auto event = parse_vevent(object.text, calendar_id)) events.push_back(*std::move(event));
  }
  return events;
}

Result<std::vector<records::CalendarEvent>> CalDavAdapter::get_events(
    const std::string& calendar_id, const std::string& from, const std::string& to) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  const std::string start = ics_utc_stamp(from);
  const std::string end = ics_utc_stamp(to);
  // Runs one REPORT and turns its answer into objects. Both queries below go through it, so their
  // hrefs are resolved alike and can be compared.
  auto read = [&](const std::string& query) -> Result<std::vector<CalendarObject>> {
    ZELVO_ASSIGN_OR_RETURN(DavAnswer answer,
                           dav_xml_request(dav_, "REPORT", calendar_id, query, "1"));
    auto parsed = parse_multistatus(answer.body);
    if (!parsed) return err(fmt::format("REPORT {}: {}", calendar_id, parsed.error()));
    return calendar_objects(*parsed, calendar_id);
  };
  ZELVO_ASSIGN_OR_RETURN(std::vector<CalendarObject> objects, read(event_range_query(start, end)));
  // The first query must succeed, but this one only adds to it. If the server refuses the RRULE
  // filter, the wider query is tried, and if that fails too, the listing goes on with what the
  // first one found.
  auto series = read(series_query(end, true));
  if (!series) series = read(series_query(end, false));
  if (series) {
    for (CalendarObject& object : *series) {
      // A series with an occurrence in the range can come back from both queries, and its
      // occurrences would then be shown twice. If the first query gives three objects and the
      // second gives two, one of them with a known href, four remain.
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
      // Entries are made per occurrence, so an object with none in the range is not remembered,
      // and a change to it needs a lookup.
      ReadEvent& entry = read_events[occurrence.event.uid];
      entry.resource = ResourceRef{object.href, object.etag, object.text};
      // Set before the copy below, so that the page's event and the remembered occurrence both
      // carry the ETag. The page hands it back with a change, which is how a newer version on the
      // server is noticed.
      occurrence.event.etag = object.etag;
      events.push_back(occurrence.event);
      entry.occurrences.push_back(std::move(occurrence));
    }
  }
  // Done after all objects have been expanded, so the lock is not held during requests or parsing.
  remember_events(calendar_id, std::move(read_events));
  return events;
}

Result<std::string> CalDavAdapter::create_event(const std::string& calendar_id,
                                                records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_RETURN_IF_ERROR(normalise_event_times(event));
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav_));
  // A UID given by the caller is kept; it also goes to put_new and into the event's text, so it
  // must be settled before both.
  if (event.uid.empty()) event.uid = base::new_uuid_v4();
  // An empty zone counts as none. A named one must have a built-in definition, or the event is
  // refused before anything is sent.
  if (event.tzid && !event.tzid->empty() && !builtin_vtimezone(*event.tzid)) {
    return err(unknown_zone(*event.tzid));
  }
  return put_new("create_event", calendar_id, event.uid, ".ics", kCalendarContentType,
                 build_vevent_ics(event));
}

namespace {

// The record of the stored VEVENT with that RECURRENCE-ID (empty: the series) as the reader gives
// it; an override carries the series' rule, as the listing gives it to the page.
records::CalendarEvent component_record(std::string_view stored, std::string_view recurrence_id,
                                        const std::string& calendar_id) {
  // parse_vevent reads a calendar object, so the single component gets an envelope of its own.
  // This also keeps the other VEVENTs of the object out of the result. A component that is not
  // there gives an empty calendar.
  auto wrapped = [](const std::optional<std::string>& component) {
    return "BEGIN:VCALENDAR\r\n" + component.value_or("") + "END:VCALENDAR\r\n";
  };
  auto record = parse_vevent(wrapped(component_text(stored, "VEVENT", recurrence_id)), calendar_id)
                    .value_or(records::CalendarEvent{});
  if (!recurrence_id.empty()) {
    // The rule is read from the series' own VEVENT. Without it, the base record and the page's
    // copy of an override would differ in their rule although nobody changed it.
    record.recurrence = parse_vevent(wrapped(component_text(stored, "VEVENT", "")), calendar_id)
                            .value_or(records::CalendarEvent{})
                            .recurrence;
  }
  return record;
}

bool has_override(std::string_view stored, std::string_view recurrence_id) {
  const std::vector<std::string> ids = recurrence_ids(stored, "VEVENT");
  // The ids are compared as exact text, so the caller must give the id in the form in which the
  // object stores it.
  return std::find(ids.begin(), ids.end(), recurrence_id) != ids.end();
}

}  // namespace

// Works out the new text completely before the one write, so an unknown occurrence or time zone
// leaves the server untouched. The steps build on each other: choose the part, make its override
// if needed, read its present state as the base, move exceptions, add the zone, then patch.
Status CalDavAdapter::update_event(const std::string& calendar_id, const std::string& uid,
                                   records::CalendarEvent event) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  ZELVO_RETURN_IF_ERROR(normalise_event_times(event));
  // The argument decides which event is changed, whatever UID the page's copy holds.
  event.uid = uid;
  std::optional<ReadEvent> read = event_read(calendar_id, uid);
  std::optional<ResourceRef> listed;
  if (read) listed = read->resource;
  ZELVO_ASSIGN_OR_RETURN(ResourceRef resource,
                         version_to_change("update_event", calendar_id, uid, std::move(listed),
                                           event.etag, kAllEventsQuery, "calendar-data"));
  // Which part the page changed: the occurrence its copy names, else (a copy without one) an
  // override listed with the same times, else the series.
  std::string text = resource.text;
  std::string recurrence_id = event.recurrence_id.value_or("");
  // An id with an override is edited in place. One that only the rule produces first gets an
  // override of its own, and one that is neither is an error.
  if (!recurrence_id.empty() && !has_override(text, recurrence_id)) {
    if (!is_series_occurrence(text, recurrence_id)) {
      return err(fmt::format("update_event: UID {} has no occurrence {}", uid, recurrence_id));
    }
    text = with_new_override(text, recurrence_id);
  }
  // Runs only when the copy has no id at all. An id that is present but empty names the series and
  // must not be matched by its times. The first occurrence with equal start and end wins, and its
  // own id may be empty too.
  if (!event.recurrence_id && read) {
    for (const Occurrence& occurrence : read->occurrences) {
      if (occurrence.event.start == event.start && occurrence.event.end == event.end) {
        recurrence_id = occurrence.recurrence_id;
        break;
      }
    }
  }
  // Read from the text after the override was added, so a new override is found here like an old
  // one.
  const records::CalendarEvent base = component_record(text, recurrence_id, calendar_id);
  // Moving the series moves its exceptions with it: each still names the instance it named.
  if (recurrence_id.empty() && base.recurrence && base.all_day == event.all_day) {
    text = with_exceptions_moved(text, base.start, event.start);
  }
  // A zone the object did not use needs its definition; one it used stays as the server has it.
  if (event.tzid && !event.tzid->empty() && event.tzid != base.tzid) {
    text = with_time_zone(text, *event.tzid);
    // with_time_zone returns text in either case, so whether the definition is really there has to
    // be checked afterwards.
    if (!defines_time_zone(text, *event.tzid)) return err(unknown_zone(*event.tzid));
  }
  text = patch_event(text, recurrence_id, base, event);
  // resource still holds the ETag of the version the edit began from, which makes the write
  // conditional. On an error the method returns here and the remembered entry stays as it was.
  ZELVO_ASSIGN_OR_RETURN(std::string etag,
                         put_existing("update_event", uid, resource, kCalendarContentType, text));
  // The page now holds this version; without an ETag for it the next change looks it up again.
  forget_event(calendar_id, uid);
  if (!etag.empty()) {
    ReadEvent written{ResourceRef{resource.href, etag, text}, {}};
    // Only the edited occurrence is kept with the new version. After a change to the series the
    // list is empty, so a later copy without an id is applied to the series.
    if (!recurrence_id.empty()) written.occurrences.push_back(Occurrence{event, recurrence_id});
    remember_events(calendar_id, {{uid, std::move(written)}});
  }
  return {};
}

Status CalDavAdapter::delete_event(const std::string& calendar_id, const std::string& uid,
                                   const EventRemoval& removal) {
  ZELVO_RETURN_IF_ERROR(check_collection(calendar_id));
  std::optional<ResourceRef> listed;
  // A missing entry is no error: version_to_change then looks the event up on the server.
  if (auto read = event_read(calendar_id, uid)) listed = read->resource;
  ZELVO_ASSIGN_OR_RETURN(ResourceRef resource,
                         version_to_change("delete_event", calendar_id, uid, std::move(listed),
                                           removal.etag, kAllEventsQuery, "calendar-data"));
  // A missing or empty id asks for the whole object to be deleted, and goes straight to the DELETE
  // below.
  if (removal.recurrence_id && !removal.recurrence_id->empty()) {
    const std::string& recurrence_id = *removal.recurrence_id;
    // Both tests are needed: an occurrence may exist as an override, or only as a date that the
    // rule produces.
    if (!has_override(resource.text, recurrence_id) &&
        !is_series_occurrence(resource.text, recurrence_id)) {
      return err(fmt::format("delete_event: UID {} has no occurrence {}", uid, recurrence_id));
    }
    // One occurrence goes; the object stays unless nothing else is left in it.
    if (auto text = without_occurrence(resource.text, recurrence_id)) {
      ZELVO_ASSIGN_OR_RETURN(std::string etag, put_existing("delete_event", uid, resource,
                                                            kCalendarContentType, *text));
      forget_event(calendar_id, uid);
      if (!etag.empty()) {
        // The shortened text is stored with its new ETag, so another occurrence can be removed
        // next without a lookup.
        remember_events(calendar_id, {{uid, ReadEvent{{resource.href, etag, *text}, {}}}});
      }
      return {};
    }
  }
  // A refused DELETE returns here, so the event is forgotten only once the server has removed it.
  ZELVO_RETURN_IF_ERROR(delete_existing("delete_event", uid, resource));
  forget_event(calendar_id, uid);
  return {};
}

}  // namespace zelvo::dav
