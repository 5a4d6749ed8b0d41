/*
 * Turns recurrence rule text into a JSON record and back. Reading cuts the text at semicolons and
 * each part at its first equals sign, holds known keys in optionals and copies those that were set
 * into the record. Writing passes field values through one cleaning step and skips whatever comes
 * out empty. Both directions yield nothing without a frequency. Keys the reader does not know are
 * dropped, so a rule with BYHOUR loses it on a round trip.
 */
#include "engine/calendar/rrule.h"

#include <vector>

#include "engine/utils/text_case.h"

namespace zelvo::engine::calendar {
namespace {

// One entry that is no integer discards the whole list: "1,x" gives nothing, and the key then
// stays out of the record instead of holding half a list.
std::optional<Json> integer_list(std::string_view value) {
  Json list = Json::array();
  for (auto part : utils::split(value, ',')) {
    auto n = parse_integer(utils::trim(part));
    if (!n) return std::nullopt;
    list.push_back(*n);
  }
  return list;
}

// A value written into the rule: the separators of the rule itself are left out, so that no value
// can add or change a key.
std::string rule_value(std::string_view v) {
  std::string out;
  for (char c : utils::trim(v)) {
    if (c != ';' && c != '=' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// Accepts an array or a single value. Array items are cleaned before joining, and those left empty
// are skipped so that no stray comma appears: "MO" and "WE;" give "MO,WE". Null and missing give
// the empty text, which build_rrule leaves out.
std::string list_value(const Json* v) {
  if (v == nullptr || v->is_null()) return "";
  if (v->is_array()) {
    std::string out;
    for (const auto& item : *v) {
      auto t = text_of(&item);
      if (!t) continue;
      const std::string clean = rule_value(*t);
      if (clean.empty()) continue;
      if (!out.empty()) out += ',';
      out += clean;
    }
    return out;
  }
  return rule_value(text_or(v));
}

}  // namespace

std::optional<Json> parse_rrule(std::string_view rule) {
  std::string_view text = utils::trim(rule);
  if (utils::istarts_with_ascii(text, "RRULE:")) text.remove_prefix(6);
  std::optional<std::string> freq;
  std::optional<std::int64_t> interval, count;
  std::optional<std::string> until, wkst;
  std::optional<Json> by_day, by_month_day, by_month, by_set_pos;
  for (auto part : utils::split(text, ';')) {
    const std::size_t eq = part.find('=');
    // A part without "=" is skipped, such as the empty one after a trailing semicolon.
    if (eq == std::string_view::npos) continue;
    const std::string key = utils::ascii_upper(utils::trim(part.substr(0, eq)));
    const std::string_view value = utils::trim(part.substr(eq + 1));
    if (key == "FREQ" && !value.empty())
      freq = utils::ascii_upper(value);
    else if (key == "INTERVAL")
      interval = parse_integer(value);
    else if (key == "COUNT")
      count = parse_integer(value);
    else if (key == "UNTIL")
      until = std::string(value);
    else if (key == "WKST")
      wkst = std::string(value);
    else if (key == "BYDAY") {
      // Days stay text because they may carry a position, as in "-1FR".
      Json list = Json::array();
      for (auto d : utils::split(value, ',')) {
        if (!utils::trim(d).empty()) list.push_back(std::string(utils::trim(d)));
      }
      by_day = std::move(list);
    } else if (key == "BYMONTHDAY")
      by_month_day = integer_list(value);
    else if (key == "BYMONTH")
      by_month = integer_list(value);
    else if (key == "BYSETPOS")
      by_set_pos = integer_list(value);
  }
  // Checked only after the loop, since FREQ may stand anywhere in the text.
  if (!freq) return std::nullopt;
  Json j = Json::object();
  j["frequency"] = *freq;
  if (interval) j["interval"] = *interval;
  if (count) j["count"] = *count;
  if (until) j["until"] = *until;
  if (by_day) j["byDay"] = *by_day;
  if (by_month_day) j["byMonthDay"] = *by_month_day;
  if (by_month) j["byMonth"] = *by_month;
  if (wkst) j["wkst"] = *wkst;
  if (by_set_pos) j["bySetPos"] = *by_set_pos;
  return j;
}

std::string build_rrule(const Json& r) {
  if (!r.is_object()) return "";
  const std::string freq = utils::ascii_upper(rule_value(text_or(member(r, "frequency"))));
  if (freq.empty()) return "";
  std::string out = "FREQ=" + freq;
  const auto add = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += ';';
    out += key;
    out += '=';
    out += value;
  };
  add("COUNT", list_value(member(r, "count")));
  // Compared as cleaned text. An interval of 1 is what the standard assumes when the key is
  // absent.
  const std::string interval = list_value(member(r, "interval"));
  if (interval != "1") add("INTERVAL", interval);
  add("BYDAY", list_value(member(r, "byDay")));
  add("UNTIL", list_value(member(r, "until")));
  add("BYMONTHDAY", list_value(member(r, "byMonthDay")));
  add("BYMONTH", list_value(member(r, "byMonth")));
  add("WKST", list_value(member(r, "wkst")));
  add("BYSETPOS", list_value(member(r, "bySetPos")));
  return out;
}

}  // namespace zelvo::engine::calendar
