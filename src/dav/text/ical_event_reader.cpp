/*
 * Fills one event record from a calendar text in a single pass over its unfolded lines.
 * parse_vevent tracks whether it is inside the event and how deep in alarms, and hands address and
 * attachment lines to helpers that read their parameters. The pass ends at the END of the first
 * event or task, so later ones in the same text do not overwrite its fields. Among the event's own
 * lines, a repeated single-valued property keeps its last value, while attendees and attachments
 * accumulate.
 */
#include "dav/text/ical_event_reader.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "dav/debug_log.h"
#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

// An absent parameter and an empty one give the same result.
std::string param_or_empty(const ContentLine& line, const char* name) {
  auto it = line.params.find(name);
  return it == line.params.end() ? "" : it->second;
}

// Only the stored value is upper-cased, so `wanted` must be given in upper case.
bool param_is(const ContentLine& line, const char* name, std::string_view wanted) {
  auto it = line.params.find(name);
  return it != line.params.end() && base::ascii_upper(it->second) == wanted;
}

records::Address calendar_address(const ContentLine& line) {
  return records::Address{param_or_empty(line, "CN"), std::string(strip_mailto(line.value))};
}

std::string params_dump(const ContentLine& line) {
  std::string dump = "{";
  for (const auto& [key, value] : line.params) {
    if (dump.size() > 1) dump += ", ";
    dump += fmt::format("\"{}\": \"{}\"", key, value);
  }
  return dump + "}";
}

// The number of bytes the base64 text decodes to: three per four symbols, less one per "=".
uint64_t decoded_size(std::string_view base64) {
  // Counts at most two trailing padding signs, the most that valid base64 has.
  size_t padding = 0;
  while (padding < base64.size() && padding < 2 && base64[base64.size() - 1 - padding] == '=') {
    ++padding;
  }
  // Multiplying before dividing keeps unpadded text right: 6 symbols give 18 / 4 = 4 bytes. With
  // padding, TWE= gives 3 - 1 = 2.
  const uint64_t whole = 3 * static_cast<uint64_t>(base64.size()) / 4;
  // Keeps the unsigned subtraction from wrapping on input such as a lone "=".
  return whole >= padding ? whole - padding : 0;
}

records::EventAttachment read_attachment(const ContentLine& line, size_t already) {
  caldav_debug_log(fmt::format("[parse_vevent] ATTACH found: params={} value_len={}\n",
                               params_dump(line), line.value.size()));
  records::EventAttachment attachment;
  attachment.mime_type = param_or_empty(line, "FMTTYPE");
  std::string named;
  // FILENAME takes precedence whenever it is present, even if empty; the second parameter is
  // consulted only without it.
  if (auto it = line.params.find("FILENAME"); it != line.params.end()) {
    named = it->second;
  } else if (auto apple = line.params.find("X-APPLE-FILENAME"); apple != line.params.end()) {
    named = apple->second;
  }
  // Any one of these parameters marks the value as data; without them it is taken as a URL.
  const bool inline_data = param_is(line, "VALUE", "BINARY") ||
                           param_is(line, "ENCODING", "BASE64") || param_is(line, "ENCODING", "B");
  if (inline_data) {
    // Spaces and line breaks go first because decoded_size counts every character as a symbol.
    attachment.inline_base64 = without_cr_lf_or_spaces(line.value);
    attachment.size = decoded_size(attachment.inline_base64);
    attachment.filename = named.empty() ? fmt::format("attachment-{}.bin", already + 1) : named;
  } else {
    attachment.url = std::string(line.value);
    if (!named.empty()) {
      attachment.filename = named;
    } else {
      // Without a name the text after the last slash serves: files/report.pdf gives report.pdf. A
      // value without a slash is used whole.
      const size_t slash = line.value.rfind('/');
      attachment.filename =
          std::string(slash == std::string_view::npos ? line.value : line.value.substr(slash + 1));
    }
  }
  return attachment;
}

}  // namespace

std::optional<records::CalendarEvent> parse_vevent(std::string_view text,
                                                   const std::string& calendar_id) {
  records::CalendarEvent event;
  bool in_event = false;
  size_t alarm_depth = 0;
  for (const std::string& raw : unfold_lines(text)) {
    const ContentLine line = parse_content_line(raw);
    const bool event_component = line.value == "VEVENT" || line.value == "VTODO";
    if (line.name == "BEGIN" && event_component) {
      in_event = true;
      continue;
    }
    // Passes over what precedes the event, such as a VTIMEZONE, whose rules have DTSTART and RRULE
    // lines of their own.
    if (!in_event) continue;
    if (line.name == "END" && event_component) break;
    if (line.name == "BEGIN" && line.value == "VALARM") {
      ++alarm_depth;
      continue;
    }
    if (line.name == "END" && line.value == "VALARM") {
      // A stray END must not wrap the unsigned counter, which would make the rest of the event
      // look like alarm content.
      if (alarm_depth > 0) --alarm_depth;
      continue;
    }
    // An alarm can carry its own DESCRIPTION, SUMMARY, ATTENDEE and ATTACH, which would otherwise
    // end up in the event.
    if (alarm_depth > 0) continue;
    if (line.name == "UID") {
      event.uid = ical_unescape_text(line.value);
    } else if (line.name == "SUMMARY") {
      event.summary = ical_unescape_text(line.value);
    } else if (line.name == "DESCRIPTION") {
      event.description = ical_unescape_text(line.value);
    } else if (line.name == "LOCATION") {
      event.location = ical_unescape_text(line.value);
    } else if (line.name == "DTSTART") {
      // Dates and the recurrence rule are not TEXT values, so they are copied without unescaping.
      event.start = std::string(line.value);
      if (auto it = line.params.find("VALUE"); it != line.params.end() && it->second == "DATE") {
        event.all_day = true;
      }
      if (auto it = line.params.find("TZID"); it != line.params.end() && !it->second.empty()) {
        event.tzid = it->second;
      } else {
        // Clears the zone left by an earlier DTSTART, so that `tzid` belongs to the same line as
        // `start`.
        event.tzid.reset();
      }
    } else if (line.name == "DTEND") {
      event.end = std::string(line.value);
    } else if (line.name == "RRULE") {
      event.recurrence = std::string(line.value);
    } else if (line.name == "STATUS") {
      event.status = std::string(line.value);
    } else if (line.name == "ORGANIZER") {
      event.organizer = calendar_address(line);
    } else if (line.name == "ATTENDEE") {
      event.attendees.push_back(calendar_address(line));
    } else if (line.name == "ATTACH") {
      // The count so far includes linked attachments, so an unnamed inline one in second place is
      // called attachment-2.bin.
      event.attachments.push_back(read_attachment(line, event.attachments.size()));
    }
  }
  if (event.uid.empty() || event.start.empty()) return std::nullopt;
  if (!event.attachments.empty()) {
    caldav_debug_log(fmt::format("[parse_vevent] uid={} returned with {} attachments\n", event.uid,
                                 event.attachments.size()));
  }
  event.calendar_id = calendar_id;
  // Keeps what the pass skipped too, such as alarms and further events.
  event.ical_raw = std::string(text);
  return event;
}

}  // namespace zelvo::dav
