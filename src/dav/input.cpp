/*
 * Checks and rewrites events and contacts before they are stored, and derives the resource name
 * that their UID gets in a collection. Event times go through one converter, which first tests the
 * shape of the text by length and fixed positions and then tests the numbers against the calendar
 * and the clock. The numeric helpers do no checks of their own, so that order has to stay. The
 * normalisers change the record in place and report the first problem they meet, so a record may
 * be partly rewritten when an error comes back.
 */
#include "dav/input.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "base/hex.h"
#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

// True for empty text as well, so callers that need a certain number of digits fix the length
// first.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The set has no slash, percent sign or white space, so a name built from it stays a single path
// segment.
bool safe_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '@' || c == '.';
}

// Rewrites `value` in place and leaves it as it was on error, so the message can quote the
// original text. `which` is the field's name in that message.
Status normalise_time(std::string& value, const char* which, bool required) {
  if (value.empty()) {
    if (required) return err(fmt::format("event {} is empty", which));
    return {};
  }
  auto normalised = ical_date_time(value);
  if (!normalised) return err(fmt::format("event {} {} is not a date or date-time", which, value));
  value = *std::move(normalised);
  return {};
}

// Expects digits alone. Callers pass two or four of them, so the sum cannot overflow an int.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Whether the digits of YYYYMMDD name a day of the Gregorian calendar.
bool real_date(std::string_view date) {
  const int year = number(date.substr(0, 4));
  const int month = number(date.substr(4, 2));
  const int day = number(date.substr(6, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  // Indexed by month - 1, which is why the month's range is tested before this point.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 1900 is not: 20240229 passes and 20230229 is refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Whether the digits of HHMMSS name a time of day (a second of 60 is a leap second, RFC 5545).
bool real_time(std::string_view time) {
  return number(time.substr(0, 2)) <= 23 && number(time.substr(2, 2)) <= 59 &&
         number(time.substr(4, 2)) <= 60;
}

// Whether an iCalendar DATE or DATE-TIME text names a real day and time.
bool real_date_time(std::string_view text) {
  // Needs text whose shape was already checked. Offset 9 steps over the "T", and a closing "Z" is
  // not looked at.
  return real_date(text.substr(0, 8)) && (text.size() == 8 || real_time(text.substr(9, 6)));
}

// Enough for normalised text, where a date has 8 characters and a date-time has 15 or 16.
bool is_date(std::string_view text) {
  return text.size() == 8;
}

}  // namespace

// The ban on a leading dot also keeps out "." and "..". The fallback gives 64 hexadecimal digits,
// and the same UID gives the same name each time.
std::string resource_name_for_uid(std::string_view uid) {
  if (!uid.empty() && uid.size() <= 200 && uid.front() != '.' &&
      std::all_of(uid.begin(), uid.end(), safe_name_char)) {
    return std::string(uid);
  }
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(uid.data()), uid.size(), digest.data());
  return base::hex_lower(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> ical_date_time(std::string_view text) {
  // iCalendar forms: YYYYMMDD, YYYYMMDDTHHMMSS, YYYYMMDDTHHMMSSZ.
  auto ical_form = [](std::string_view t) {
    if (t.size() == 8) return all_digits(t);
    // Dropped at length 16 alone, so both date-time forms meet the same 15-character test below.
    if (t.size() == 16 && t.back() == 'Z') t.remove_suffix(1);
    return t.size() == 15 && t[8] == 'T' && all_digits(t.substr(0, 8)) && all_digits(t.substr(9));
  };
  if (ical_form(text)) {
    // A well-shaped text with an impossible day, such as 20250230, ends here and is not tried as
    // an extended form.
    if (!real_date_time(text)) return std::nullopt;
    return std::string(text);
  }
  // ISO 8601 extended forms: YYYY-MM-DD[THH:MM:SS[.fff][Z]].
  std::string_view rest = text;
  bool utc = false;
  // The "Z" comes off before the fraction because it stands last: 2025-03-01T09:30:00.000Z loses
  // "Z", then ".000", and ends as 20250301T093000Z.
  if (rest.ends_with("Z")) {
    utc = true;
    rest.remove_suffix(1);
  }
  if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
    if (!all_digits(rest.substr(dot + 1))) return std::nullopt;
    rest = rest.substr(0, dot);
  }
  // The length test comes first and guards the fixed positions read after it.
  const bool date = rest.size() >= 10 && rest[4] == '-' && rest[7] == '-' &&
                    all_digits(rest.substr(0, 4)) && all_digits(rest.substr(5, 2)) &&
                    all_digits(rest.substr(8, 2));
  if (!date) return std::nullopt;
  std::string out = std::string(rest.substr(0, 4)) + std::string(rest.substr(5, 2)) +
                    std::string(rest.substr(8, 2));
  if (rest.size() == 10) {
    // A "Z" belongs to a time of day, so 2025-03-01Z is refused.
    if (utc || !real_date(out)) return std::nullopt;
    return out;
  }
  const std::string_view time = rest.substr(10);
  // Exactly "T09:30:00" in shape. A numeric offset such as +02:00 makes the rest longer and is
  // refused, not converted.
  const bool clock = time.size() == 9 && time[0] == 'T' && time[3] == ':' && time[6] == ':' &&
                     all_digits(time.substr(1, 2)) && all_digits(time.substr(4, 2)) &&
                     all_digits(time.substr(7, 2));
  if (!clock) return std::nullopt;
  out += "T" + std::string(time.substr(1, 2)) + std::string(time.substr(4, 2)) +
         std::string(time.substr(7, 2));
  if (utc) out += "Z";
  if (!real_date_time(out)) return std::nullopt;
  return out;
}

Status normalise_event_times(records::CalendarEvent& event) {
  ZELVO_RETURN_IF_ERROR(normalise_time(event.start, "start", true));
  ZELVO_RETURN_IF_ERROR(normalise_time(event.end, "end", false));
  if (event.all_day) return {};
  // A date is an all-day time (VALUE=DATE); DTSTART and DTEND have one value type (RFC 5545
  // section 3.6.1).
  if (!event.end.empty() && is_date(event.start) != is_date(event.end)) {
    return err(fmt::format("event start {} and end {} are not both dates or both date-times",
                           event.start, event.end));
  }
  // Start and end have the same form here, or there is no end, so the start alone decides.
  if (is_date(event.start)) event.all_day = true;
  return {};
}

Status normalise_contact_name(records::Contact& contact) {
  // A name of white space counts as missing; any other name is kept as it is, without trimming.
  if (!trim_white_space(contact.full_name).empty()) return {};
  // The space is added after a non-empty first name, and the trim removes it again when the last
  // name is empty.
  std::string from_names(trim_white_space(
      contact.first_name + (contact.first_name.empty() ? "" : " ") + contact.last_name));
  if (!from_names.empty()) {
    contact.full_name = std::move(from_names);
    return {};
  }
  for (const auto& email : contact.emails) {
    std::string address(trim_white_space(email.value));
    if (!address.empty()) {
      contact.full_name = std::move(address);
      return {};
    }
  }
  return err("contact has no name and no e-mail address");
}

}  // namespace zelvo::dav
