// Server answers and stored cards in any shape: the multistatus reader, the iCalendar and vCard
// readers and the content-line functions must neither crash nor read out of bounds, and folding
// must always unfold to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dav/caldav_collections.h"
#include "dav/caldav_events.h"
#include "dav/carddav_sync.h"
#include "dav/multistatus.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/vcard_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvo::dav;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_multistatus(text);
  (void)calendars_from_multistatus(text, "https://h/");
  (void)parse_vevent(text, "c");
  (void)parse_vcard(text, "b");
  (void)events_from_multistatus(text, "https://h/c/");
  (void)addressbooks_from_multistatus(text, "https://h/");
  (void)parse_contact_multistatus("https://h/b/", text, "b");
  (void)parse_sync_changes(text, "https://h/b/");
  (void)parse_sync_listing(text, "https://h/b/", "b");
  (void)text_has_uid(text, "uid");
  (void)trim_white_space(text);
  (void)ics_utc_stamp(text);
  for (const std::string& line : unfold_lines(text)) {
    const ContentLine parsed = parse_content_line(line);
    (void)ical_unescape_text(parsed.value);
    (void)vcard_type_label(parsed.params);
  }
  if (text.find_first_of("\r\n") == std::string_view::npos && !text.starts_with(" ") &&
      !text.starts_with("\t") && !text.empty()) {
    std::string folded;
    push_folded_line(folded, text);
    const auto lines = unfold_lines(folded);
    if (lines.size() != 1 || lines[0] != text) std::abort();
  }
  return 0;
}
