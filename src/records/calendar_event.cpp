/*
 * Converts calendar events between the struct and the JSON value used by the command interface.
 * Reading hands the field tables, one for the event and one for its attachments, to the shared
 * record reader; writing builds the object by hand, key by key. The two directions share no list
 * of keys, so a renamed or added field has to be changed in the table and in
 * calendar_event_to_value alike.
 */
#include "records/calendar_event.h"

#include <array>

namespace zelvo::records {
namespace {

using K = FieldKind;
using E = CalendarEvent;
using A = EventAttachment;

// These keys are repeated in the attachment loop of calendar_event_to_value and must stay equal to
// it.
constexpr std::array<Field<A>, 5> kAttachmentFields = {
    field<&A::filename>("filename", K::required),
    field<&A::mime_type>("mime_type", K::required),
    field<&A::url>("url", K::defaulted),
    field<&A::inline_base64>("inline_base64", K::defaulted),
    field<&A::size>("size", K::defaulted),
};

// The last three entries are K::defaulted because forms with only the first 14 fields must still
// read.
constexpr std::array<Field<E>, 17> kEventFields = {
    field<&E::uid>("uid", K::required),
    field<&E::calendar_id>("calendar_id", K::required),
    field<&E::summary>("summary", K::required),
    field<&E::description>("description", K::required),
    field<&E::location>("location", K::required),
    field<&E::start>("start", K::required),
    field<&E::end>("end", K::required),
    field<&E::all_day>("all_day", K::required),
    field<&E::recurrence>("recurrence", K::optional),
    field<&E::attendees>("attendees", K::required),
    field<&E::organizer>("organizer", K::optional),
    field<&E::status>("status", K::required),
    field<&E::attachments>("attachments", K::defaulted),
    field<&E::ical_raw>("ical_raw", K::required),
    field<&E::etag>("etag", K::defaulted),
    field<&E::recurrence_id>("recurrence_id", K::defaulted),
    field<&E::tzid>("tzid", K::defaulted),
};

}  // namespace

ReadStatus read_value(Deserializer& d, EventAttachment& out) {
  return read_record<A>(d, "EventAttachment", kAttachmentFields, out);
}

ReadStatus read_value(Deserializer& d, CalendarEvent& out) {
  return read_record<E>(d, "CalendarEvent", kEventFields, out);
}

Result<CalendarEvent> calendar_event_from_value(const nlohmann::json& value) {
  return from_json_value<CalendarEvent>(value);
}

nlohmann::json calendar_event_to_value(const CalendarEvent& e) {
  nlohmann::json j = nlohmann::json::object();
  j["uid"] = e.uid;
  j["calendar_id"] = e.calendar_id;
  j["summary"] = e.summary;
  j["description"] = e.description;
  j["location"] = e.location;
  j["start"] = e.start;
  j["end"] = e.end;
  j["all_day"] = e.all_day;
  // Both branches are built as JSON values since the conditional needs one common type: a string
  // and a bare nullptr would not give a JSON null here.
  j["recurrence"] = e.recurrence ? nlohmann::json(*e.recurrence) : nlohmann::json(nullptr);
  // Starting from an explicit array makes an event without attendees give [] instead of null; the
  // attachments below work the same way.
  nlohmann::json attendees = nlohmann::json::array();
  for (const auto& a : e.attendees) attendees.push_back(address_to_value(a));
  j["attendees"] = std::move(attendees);
  j["organizer"] = e.organizer ? address_to_value(*e.organizer) : nlohmann::json(nullptr);
  j["status"] = e.status;
  nlohmann::json attachments = nlohmann::json::array();
  for (const auto& a : e.attachments) {
    // A braced list whose items are all pairs starting with a string becomes a JSON object, so
    // each attachment is appended as one object with five keys. An inline attachment still has
    // "url", as an empty string.
    attachments.push_back({{"filename", a.filename},
                           {"mime_type", a.mime_type},
                           {"url", a.url},
                           {"inline_base64", a.inline_base64},
                           {"size", a.size}});
  }
  j["attachments"] = std::move(attachments);
  j["ical_raw"] = e.ical_raw;
  // Keeps the key present with null when there is no value, so the result has all 17 keys whatever
  // the event holds.
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  j["etag"] = optional_text(e.etag);
  j["recurrence_id"] = optional_text(e.recurrence_id);
  j["tzid"] = optional_text(e.tzid);
  return j;
}

}  // namespace zelvo::records
