// Feeds random element objects (and raw bytes) to every export of the engine. The readers must
// answer JSON for anything (a record, "null" or the error object); nothing may crash. A share of
// the inputs are cache states, which must survive a load, export and load unchanged.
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

// Tags are drawn without regard to where they belong, so the readers also meet them nested in
// places that make no sense.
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

// Three of six draws give a fixed text with a meaningful shape, which random bytes would seldom
// form. The values 3 to 5 fall to the default and take up to 40 bytes from the input.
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

// The root has depth 0 and elements at depth 6 get no children, so a tree has at most seven levels
// with up to four children per element. This bounds the recursion whatever the input holds. An
// element carries either children or, at times, a text, but not both.
Json element(FuzzedDataProvider& in, int depth) {
  Json e = Json::object();
  e["_tagName"] = in.PickValueInArray(kTags);
  const int attrs = in.ConsumeIntegralInRange<int>(0, 4);
  // A name drawn twice overwrites its earlier value, so fewer attributes than drawn may remain.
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

// Despite the name, one case returns an array of a text and a number, so that cache fields also
// receive a nested value.
Json scalar(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4:
      return Json::array({pick_text(in), in.ConsumeIntegral<int>()});
    default:
      return pick_text(in);
  }
}

// A cache state: folders of entries with random members, metadata and settings.
Json cache_state(FuzzedDataProvider& in) {
  static constexpr const char* kFields[] = {
      "uid",      "subject", "from",   "to",   "cc",       "date",           "dateStr",
      "size",     "flags",   "labels", "read", "bodyText", "attachmentExts", "cachedAt",
      "priority", "toEmails"};
  Json state = Json::object();
  // Fixed, while the user name, folders and settings values come from the input.
  state["version"] = 2;
  state["username"] = pick_text(in);
  Json folders = Json::object();
  const int folder_count = in.ConsumeIntegralInRange<int>(0, 3);
  for (int f = 0; f < folder_count; ++f) {
    Json emails = Json::object();
    const int count = in.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < count; ++i) {
      Json entry = Json::object();
      const int members = in.ConsumeIntegralInRange<int>(0, 6);
      for (int m = 0; m < members; ++m) entry[in.PickValueInArray(kFields)] = scalar(in);
      // Equal keys overwrite each other, so a folder may end up with fewer entries than count.
      emails[pick_text(in)] = std::move(entry);
    }
    Json folder = Json::object();
    folder["emails"] = std::move(emails);
    // Half the time the metadata is an object with the two members, otherwise any value from
    // scalar(), such as null or a number.
    folder["meta"] = in.ConsumeBool()
                         ? Json::object({{"uidValidity", scalar(in)}, {"syncID", scalar(in)}})
                         : scalar(in);
    folders[pick_text(in)] = std::move(folder);
  }
  state["folders"] = std::move(folders);
  state["settings"] = Json::object({{"k", scalar(in)}});
  return state;
}

// A state that loads exports a text that loads again to the same text.
void check_cache_round_trip(FuzzedDataProvider& in) {
  namespace exports = zelvo::engine::exports;
  // Half of the runs use a built state, the others raw text of up to 4096 bytes.
  const std::string text =
      in.ConsumeBool() ? zelvo::engine::dump(cache_state(in)) : in.ConsumeRandomLengthString(4096);
  // Refusing a text is a valid outcome. Only a text that was accepted has to survive the round
  // trip.
  if (!exports::cacheLoadFromJson(text)) return;
  const std::string first = exports::cacheExportJson();
  if (!exports::cacheLoadFromJson(first)) std::abort();
  // The second export is compared with the first, not with the input, so the export has to be
  // stable but need not repeat the original text.
  if (exports::cacheExportJson() != first) std::abort();
}

// Reads the names of the exports that must answer JSON. If the file cannot be read or parsed the
// set is empty, and the answers are then not checked for JSON.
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
  // Statics are set up on the first input and reused, so the readers file is read once per process
  // and not for each input.
  static const auto names = zelvo::engine::testing::export_names();
  static const auto reader_names = readers();
  // A static initialised by a lambda installs the silent console sink a single time.
  static const bool quiet = [] {
    zelvo::engine::host::testing::set_console_sink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  FuzzedDataProvider in(data, size);
  zelvo::engine::exports::cacheInit("fuzz");
  // One of the eight values, 0, leads to the cache round trip, and the others go on to call an
  // export.
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    check_cache_round_trip(in);
    return 0;
  }
  // The upper bound is inclusive, hence the minus one. It relies on names not being empty, as 0 -
  // 1 would wrap around.
  const std::string& name = names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
  // Its result comes from the host's random source, so the fuzzed input has no influence on it.
  if (name == "generateTotpSecret") return 0;
  std::string input;
  // Half of the inputs are built elements, either one alone or an array of two. The rest is raw
  // text.
  if (in.ConsumeBool()) {
    Json value = in.ConsumeBool() ? element(in, 0) : Json::array({element(in, 0), element(in, 0)});
    input = zelvo::engine::dump(value);
  } else {
    input = in.ConsumeRandomLengthString(4096);
  }
  // The first argument carries the fuzzed input and the others are short random texts. An export
  // without parameters gets an empty array.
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
    // The loop above replaced the first argument as well, so the input is put back before the
    // second call.
    args[0] = input;
    result = zelvo::engine::testing::call_export(name, args);
  }
  // When the second call was refused too, there is no result and nothing to check. Otherwise a
  // reader has to return a string that parses as JSON, and the abort makes the fuzzer report this
  // input.
  if (result && reader_names.count(name) > 0) {
    if (!result->is_string() || !zelvo::engine::parse_json(result->get<std::string>()))
      std::abort();
  }
  return 0;
}
