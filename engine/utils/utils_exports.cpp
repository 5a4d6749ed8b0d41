// XML, date and colour helpers, and the engine's version.
#include <cmath>
#include <cstdio>

#include "engine/exports/exports.h"
#include "engine/utils/dates.h"
#include "engine/utils/reader.h"
#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::exports {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Gives snprintf's %d an int for whatever double the page sends. The limits come before the cast,
// because casting NaN or a double too large for int is undefined. The fraction is cut toward zero:
// 12.9 gives 12, -1.5 gives -1.
int clamp_int(double v) {
  if (std::isnan(v)) return 0;
  if (v > 999999) return 999999;
  if (v < -999999) return -999999;
  return static_cast<int>(std::trunc(v));
}

}  // namespace

// No match is an answer too: it comes back as JSON null.
Text findNode(In element, In tag) {
  return read_element_input(element, [&](const Element& e) -> Result<Json> {
    const Element* hit = e.find(tag);
    return hit ? encode_element(*hit) : Json(nullptr);
  });
}

// Parsing, decoding and serializing can each fail; the caller gets the same empty text for all
// three.
Text serializeXmlNode(In element) {
  auto parsed = parse_json(element);
  if (!parsed) return "";
  auto e = decode_element(*parsed);
  if (!e) return "";
  auto xml = serialize_xml(*e);
  return xml ? std::move(*xml) : std::string();
}

Text escapeXml(In text) {
  return utils::escape_xml(text);
}

// Expands the short form by doubling and upper-casing each digit, so "#1af" becomes "#11AAFF".
// Other input, "#11aaff" included, comes back as written.
Text normalizeColor(In color) {
  if (color.size() == 4 && color[0] == '#' && is_hex(color[1]) && is_hex(color[2]) &&
      is_hex(color[3])) {
    std::string out = "#";
    for (int i = 1; i <= 3; ++i) {
      const char c = color[static_cast<std::size_t>(i)];
      const char up = c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c;
      out.push_back(up);
      out.push_back(up);
    }
    return out;
  }
  return color;
}

Text parseDate(In text) {
  std::string_view t = utils::trim(text);
  // The compact parser is tried first, and just for texts made wholly of digits, T, Z, z, "-" and
  // ":". A space, "." or "+" sends the text straight to the general parser.
  bool compact_like = !t.empty();
  for (char c : t) {
    compact_like = compact_like && ((c >= '0' && c <= '9') || c == 'T' || c == 'Z' || c == 'z' ||
                                    c == '-' || c == ':');
  }
  if (compact_like) {
    if (auto d = utils::parse_compact(t)) return utils::iso_text(*d);
  }
  if (auto ms = utils::parse_any_date(t)) return utils::iso_text(utils::from_epoch_ms(*ms));
  // When neither parser accepts it, the caller gets its own text back, untrimmed.
  return text;
}

Text parseVEXMODate(In text) {
  auto d = utils::parse_compact(text);
  if (!d) return "null";
  Json j = Json::object();
  j["year"] = d->year;
  j["month"] = d->month;
  j["day"] = d->day;
  j["hour"] = d->hour;
  j["min"] = d->minute;
  j["sec"] = d->second;
  // The key "utc" is present just when it is true, so readers must take its absence as false.
  if (d->utc) j["utc"] = true;
  return dump(j);
}

Text formatVEXMODate(double year, double month, double day, double hour, double minute,
                     double second) {
  char buf[64];
  // Clamping limits each field to seven characters ("-999999"), so six fields, the "T" and the
  // final NUL need at most 44 of the 64 bytes. 2024, 3, 5, 9, 7, 0 gives "20240305T090700".
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", clamp_int(year), clamp_int(month),
                clamp_int(day), clamp_int(hour), clamp_int(minute), clamp_int(second));
  return buf;
}

Text engineVersion() {
  return "3.0.0";
}

}  // namespace zelvo::engine::exports
