/*
 * Answers HTTP requests either directly, by the rules in force, or by forwarding them to the peer
 * and editing what comes back. answer() takes a copy of the rules and tries the outage, the
 * well-known redirects and the refusals first; what passes may have its body trimmed before it is
 * forwarded. Only 207 replies are edited, and the time-range filter has to run before the prefixes
 * are rewritten, because it searches for the literal unprefixed <response> tag. XML and iCalendar
 * data are handled as text with searches and regexes, not with a parser.
 */
#include "integration/dav/dav_stand_in.h"

#include <cctype>
#include <map>
#include <optional>
#include <regex>

#include "integration/dav/dav_harness.h"

namespace zelvo::test {
namespace {

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' ||
         c == '.';
}

// The caller keeps the counter across calls, so each unknown namespace of one document gets its
// own number. Numbering starts after the known ns0 to ns3: the first unknown one makes others 1
// and yields "X4" or "ns4".
std::string prefix_for(const std::string& uri, DavStandIn::Prefixes prefixes, size_t& others) {
  static const std::map<std::string, std::pair<std::string, std::string>> kKnown = {
      {"DAV:", {"D", "ns0"}},
      {"urn:ietf:params:xml:ns:carddav", {"CARD", "ns1"}},
      {"urn:ietf:params:xml:ns:caldav", {"C", "ns2"}},
      {"http://apple.com/ns/ical/", {"A", "ns3"}}};
  auto known = kKnown.find(uri);
  if (known != kKnown.end()) {
    return prefixes == DavStandIn::Prefixes::kLetters ? known->second.first : known->second.second;
  }
  ++others;
  return (prefixes == DavStandIn::Prefixes::kLetters ? "X" : "ns") + std::to_string(3 + others);
}

// "YYYYMMDDTHHMMSS" of an iCalendar DATE or DATE-TIME value (a zone letter dropped).
std::string comparable_time(std::string value) {
  if (!value.empty() && value.back() == 'Z') value.pop_back();
  // Midnight fills a bare date up to the length of a date-time, so plain string comparison gives
  // time order: 20250101 becomes 20250101T000000 and sorts before 20250101T090000.
  if (value.size() == 8) value += "T000000";
  return value;
}

// The value comes back in comparable form; a missing attribute gives nullopt, which
// first_occurrences_only treats as an open end of the range.
std::optional<std::string> attribute(const std::string& tag, const char* name) {
  std::smatch match;
  if (std::regex_search(tag, match, std::regex(std::string(name) + "=\"([^\"]*)\""))) {
    return comparable_time(match[1]);
  }
  return std::nullopt;
}

// The value of the first line of that property in the resource's first VEVENT.
std::optional<std::string> first_event_property(const std::string& data, const std::string& name) {
  // Starting at the first VEVENT skips the DTSTART lines of a VTIMEZONE that stands before it.
  const size_t event = data.find("BEGIN:VEVENT");
  if (event == std::string::npos) return std::nullopt;
  std::smatch match;
  const std::string rest = data.substr(event);
  // The leading line break ties the name to the start of a line, and [;:] accepts parameters while
  // keeping longer property names from matching.
  if (!std::regex_search(rest, match, std::regex("\n" + name + "[;:][^\n]*"))) return std::nullopt;
  std::string line = match[0];
  while (!line.empty() && (line.back() == '\r' || line.back() == ';')) line.pop_back();
  // A carriage return can appear in XML as the character reference &#13;. The loop above has
  // already taken its semicolon, so the last four characters go here and 20250101T090000Z&#13;
  // ends as 20250101T090000Z.
  if (line.size() > 5 && line.ends_with("&#13")) line.resize(line.size() - 4);
  // Taking the text after the last colon drops parameters:
  // DTSTART;TZID=Europe/Berlin:20250101T090000 gives 20250101T090000, with the zone not applied.
  return comparable_time(line.substr(line.rfind(':') + 1));
}

// The multistatus with the responses whose first occurrence lies outside [start, end) left out.
std::string first_occurrences_only(const std::string& body, const std::optional<std::string>& start,
                                   const std::optional<std::string>& end) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t open = body.find("<response>", at);
    if (open == std::string::npos) break;
    const size_t close = body.find("</response>", open);
    if (close == std::string::npos) break;
    const size_t after = close + std::string_view("</response>").size();
    // Text between responses is copied even when the response after it is dropped, so the root tag
    // survives.
    out += body.substr(at, open - at);
    const std::string response = body.substr(open, after - open);
    const auto dtstart = first_event_property(response, "DTSTART");
    // An event without DTEND counts as ending at its start.
    const std::string dtend =
        first_event_property(response, "DTEND").value_or(dtstart.value_or(""));
    // Both ends are strict: for a range from 20250110T000000, an event that ends at that moment is
    // out, and so is one that starts exactly at the range's end. The last clause lets in an event
    // of no length that lies on the start. A response without DTSTART is dropped.
    const bool inside = dtstart && (!end || *dtstart < *end) &&
                        (!start || dtend > *start || (dtend == *dtstart && *dtstart >= *start));
    if (inside) out += response;
    at = after;
  }
  return out + body.substr(at);
}

}  // namespace

// Works in two passes: the root tag's declarations give a map from old prefix to namespace, then
// each tag is copied with its new name. Declarations are read from the root alone, so the input
// must have them all there. Text without a <multistatus root is returned unchanged.
std::string rewrite_prefixes(std::string_view xml, DavStandIn::Prefixes prefixes) {
  if (prefixes == DavStandIn::Prefixes::kRadicale) return std::string(xml);
  std::map<std::string, std::string> uri_of;  // prefix ("" for the default) -> namespace
  const std::regex declaration("\\s+xmlns(?::([A-Za-z0-9_.-]+))?=\"([^\"]*)\"");
  const size_t root = xml.find("<multistatus");
  if (root == std::string_view::npos) return std::string(xml);
  const std::string root_tag(xml.substr(root, xml.find('>', root) - root));
  for (std::sregex_iterator it(root_tag.begin(), root_tag.end(), declaration), end; it != end;
       ++it) {
    uri_of[(*it)[1]] = (*it)[2];
  }
  std::map<std::string, std::string> new_prefix;  // namespace -> prefix
  size_t others = 0;
  for (const auto& [prefix, uri] : uri_of) {
    // Two old prefixes bound to the same namespace share one new prefix.
    if (!new_prefix.count(uri)) new_prefix[uri] = prefix_for(uri, prefixes, others);
  }
  const bool on_each = prefixes == DavStandIn::Prefixes::kDefaultOnEach;
  const bool breaks = prefixes == DavStandIn::Prefixes::kNumbered;
  std::string out;
  size_t i = 0;
  bool first_element = true;
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) {
      out += xml.substr(i);
      break;
    }
    // lt == i means that no text stands between the previous tag and this one; where there is
    // text, no break is added.
    if (breaks && lt == i && !out.empty() && out.back() == '>') out += "\n  ";
    out += xml.substr(i, lt - i);
    const size_t gt = xml.find('>', lt);
    // The XML declaration and markup starting with "<!" have no element name to rewrite and are
    // copied as they are.
    if (lt + 1 < xml.size() && (xml[lt + 1] == '?' || xml[lt + 1] == '!')) {
      out += xml.substr(lt, gt + 1 - lt);
      i = gt + 1;
      continue;
    }
    const bool closing = xml[lt + 1] == '/';
    size_t name_end = lt + (closing ? 2 : 1);
    const size_t name_start = name_end;
    while (name_end < xml.size() && is_name_char(xml[name_end])) ++name_end;
    const std::string name(xml.substr(name_start, name_end - name_start));
    const size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
    const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
    // An unprefixed name looks up the empty key, which holds the default namespace.
    const std::string& uri = uri_of[prefix];
    out += closing ? "</" : "<";
    out += on_each ? local : new_prefix[uri] + ":" + local;
    if (!closing) {
      if (on_each) out += " xmlns=\"" + uri + "\"";
      if (first_element && !on_each) {
        for (const auto& [ns, p] : new_prefix) out += " xmlns:" + p + "=\"" + ns + "\"";
      }
      first_element = false;
      const std::string rest(xml.substr(name_end, gt - name_end));
      // The old declarations go, while other attributes and the slash of a self-closing tag stay
      // in place.
      out += std::regex_replace(rest, declaration, "");
    }
    out += '>';
    i = gt + 1;
  }
  return out;
}

// server_ is the last member declared, so the mutex and the rules exist before the handler can run
// and outlive the server on destruction.
DavStandIn::DavStandIn()
    : server_([this](const HttpRequest& request) { return answer(request); }) {}

void DavStandIn::set(const Rules& rules) {
  std::lock_guard lock(mutex_);
  rules_ = rules;
}

HttpReply DavStandIn::answer(const HttpRequest& request) {
  // One copy serves the whole request: a set() meanwhile counts from the next request, and the
  // lock is not held during the call to the peer.
  Rules rules;
  {
    std::lock_guard lock(mutex_);
    rules = rules_;
  }
  if (rules.down) return HttpReply{0, ""};
  if (request.target.starts_with("/.well-known/caldav") ||
      request.target.starts_with("/.well-known/carddav")) {
    return HttpReply{302, "", {{"Location", "/"}}};
  }
  const std::string& body = request.body;
  if (request.method == "REPORT") {
    // This test precedes the general one, so with both rules set a filtered query gets 500 and an
    // unfiltered one 501.
    if (rules.refuse_filters && has(body, "addressbook-query") && has(body, "prop-filter")) {
      return HttpReply{500,
                       "<html><body><h1>500 filter not supported</h1></body></html>",
                       {{"Content-Type", "text/html"}}};
    }
    if (rules.refuse_queries && has(body, "addressbook-query")) {
      return HttpReply{501, "addressbook-query not implemented"};
    }
    // The pattern needs at least one character in the element, so a first sync with an empty token
    // still passes.
    if (rules.refuse_sync_tokens && has(body, "sync-collection") &&
        std::regex_search(body, std::regex("<sync-token>[^<]+</sync-token>"))) {
      return HttpReply{500, "sync token not known"};
    }
    if (rules.refuse_sync_data && has(body, "sync-collection") && has(body, "address-data")) {
      return HttpReply{501, "address data not supported in sync-collection"};
    }
  }
  HttpRequest forwarded = request;
  if (rules.sync_without_data && request.method == "REPORT" && has(body, "sync-collection")) {
    // The peer is not asked for the address data, so its reply needs no editing to lack it.
    forwarded.body = std::regex_replace(body, std::regex("<[A-Za-z0-9]*:?address-data/>"), "");
  }
  std::optional<std::string> start, end;
  bool narrow = false;
  std::smatch range;
  if (rules.first_occurrence_only && request.method == "REPORT" && has(body, "calendar-query") &&
      std::regex_search(body, range, std::regex("<[A-Za-z0-9]*:?time-range[^>]*>"))) {
    start = attribute(range[0], "start");
    end = attribute(range[0], "end");
    // Without the time-range element the peer does not narrow by time, and the filter below
    // decides on the first occurrence. The match points into request.body, which this assignment
    // leaves untouched.
    forwarded.body = range.prefix().str() + range.suffix().str();
    narrow = true;
  }
  HttpReply reply = forward_to_peer(forwarded);
  if (narrow && reply.status == 207) reply.body = first_occurrences_only(reply.body, start, end);
  if (reply.status == 207) reply.body = rewrite_prefixes(reply.body, rules.prefixes);
  return reply;
}

}  // namespace zelvo::test
