// A CalDAV calendar event as it crosses the command interface.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "records/json_reader.h"
#include "records/mail_records.h"

namespace zelvo::records {

struct EventAttachment {
  std::string filename;
  std::string mime_type;
  std::string url;            // by reference; empty for an inline attachment
  std::string inline_base64;  // inline content; empty for one given by reference
  uint64_t size = 0;

  bool operator==(const EventAttachment&) const = default;
};

// 14 fields in declared order, then three optional ones that a listing fills and a change sends
// back (absent in older forms, so every 14-field form still reads).
struct CalendarEvent {
  std::string uid;
  std::string calendar_id;
  std::string summary;
  std::string description;
  std::string location;
  std::string start;  // iCalendar DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS[Z])
  std::string end;
  bool all_day = false;
  std::optional<std::string> recurrence;  // RRULE value, without the property name
  std::vector<Address> attendees;
  std::optional<Address> organizer;
  std::string status;
  std::vector<EventAttachment> attachments;
  std::string ical_raw;  // the server's iCalendar text; the page sends it empty
  // The ETag of the stored version this copy was read from: a change is made only to that version.
  std::optional<std::string> etag;
  // For one occurrence of a recurring event: its original start (the RECURRENCE-ID), in the form
  // and zone of the series' start; a change or removal then concerns that occurrence alone.
  std::optional<std::string> recurrence_id;
  // The time zone (TZID) that a local `start` and `end` are in; none for UTC, floating or dates.
  std::optional<std::string> tzid;

  bool operator==(const CalendarEvent&) const = default;
};

// The event argument of creating and updating events; errors carry no position.
Result<CalendarEvent> calendar_event_from_value(const nlohmann::json& value);
// All 17 keys, null for a missing recurrence, organizer, etag, recurrence id or zone.
nlohmann::json calendar_event_to_value(const CalendarEvent& event);

ReadStatus read_value(Deserializer& d, EventAttachment& out);
ReadStatus read_value(Deserializer& d, CalendarEvent& out);

}  // namespace zelvo::records
