// Feeds random element objects (and raw bytes) to every export of the engine. The readers must
// answer JSON for anything (a record, "null" or the error object); nothing may crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/exports/exports.h"
#include "engine/host/host_testing.h"
#include "export_calls.h"

namespace {

using zelvo::engine::Json;

constexpr const char* kTags[] = {
    "folderReport", "folderMessage", "EMail",         "MIME",         "From",      "To",
    "Subject",      "Date",          "FLAGS",         "INTERNALDATE", "SIZE",      "E-From",
    "E-To",         "Content-Type",  "iCalendar",     "vCalendar",    "vevent",    "vtodo",
    "attendee",     "organizer",     "valarm",        "rrule",        "dtstart",   "uid",
    "summary",      "vCard",         "EMAIL",         "TEL",          "ADR",       "N",
    "subKey",       "prefs",         "MailboxesSort", "rosterItem",   "presence",  "task",
    "tasks",        "event",         "events",        "rule",         "condition", "action",
    "fileInfo",     "x509",          "syncRequest",   "params",       "MEMBER",    "mailbox"};
constexpr const char* kAttrs[] = {"UID",         "type",          "subtype",
                                  "partID",      "realName",      "key",
                                  "name",        "value",         "CN",
                                  "PARTSTAT",    "RSVP",          "mode",
                                  "folder",      "method",        "dateFrom",
                                  "timeFrom",    "timeTill",      "duration",
                                  "size",        "estimatedSize", "Disposition-filename",
                                  "contentID",   "peer",          "micalg",
                                  "disposition", "itemUID",       "mailbox",
                                  "fileName"};

std::string pick_text(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return "multipart";
    case 1:
      return "20260118T201547Z";
    case 2:
      return "Seen,Flagged,-Junk,$Label1";
    default:
      return in.ConsumeRandomLengthString(40);
  }
}

Json element(FuzzedDataProvider& in, int depth) {
  Json e = Json::object();
  e["_tagName"] = in.PickValueInArray(kTags);
  const int attrs = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < attrs; ++i) e[in.PickValueInArray(kAttrs)] = pick_text(in);
  const int children = depth < 6 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
  if (children == 0) {
    if (in.ConsumeBool()) e["_text"] = pick_text(in);
  } else {
    Json list = Json::array();
    for (int i = 0; i < children; ++i) list.push_back(element(in, depth + 1));
    e["_children"] = std::move(list);
  }
  return e;
}

std::set<std::string> readers() {
  std::ifstream file(ZELVO_ENGINE_READERS_FILE);
  std::stringstream text;
  text << file.rdbuf();
  std::set<std::string> out;
  auto parsed = zelvo::engine::parse_json(text.str());
  if (parsed && parsed->contains("readers")) {
    for (const auto& n : (*parsed)["readers"]) out.insert(n.get<std::string>());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto names = zelvo::engine::testing::export_names();
  static const auto reader_names = readers();
  static const bool quiet = [] {
    zelvo::engine::host::testing::set_console_sink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  FuzzedDataProvider in(data, size);
  zelvo::engine::exports::cacheInit("fuzz");
  const std::string& name = names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
  if (name == "generateTotpSecret") return 0;
  std::string input;
  if (in.ConsumeBool()) {
    Json value = in.ConsumeBool() ? element(in, 0) : Json::array({element(in, 0), element(in, 0)});
    input = zelvo::engine::dump(value);
  } else {
    input = in.ConsumeRandomLengthString(4096);
  }
  Json args = Json::array();
  const int arity = zelvo::engine::testing::export_arity(name);
  for (int i = 0; i < arity; ++i) {
    if (i == 0)
      args.push_back(input);
    else
      args.push_back(in.ConsumeRandomLengthString(64));
  }
  auto result = zelvo::engine::testing::call_export(name, args);
  if (!result) {
    // A numeric parameter received a text: call again with a number there.
    for (auto& a : args) a = in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    args[0] = input;
    result = zelvo::engine::testing::call_export(name, args);
  }
  if (result && reader_names.count(name) > 0) {
    if (!result->is_string() || !zelvo::engine::parse_json(result->get<std::string>()))
      std::abort();
  }
  return 0;
}
