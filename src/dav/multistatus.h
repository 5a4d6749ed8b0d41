// Reading the XML answers of WebDAV servers (RFC 4918) by namespace: elements are matched by their
// namespace URI and local name, whatever prefixes (or default namespaces) and white space the
// server writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace zelvo::dav {

inline constexpr std::string_view kDavNs = "DAV:";
inline constexpr std::string_view kCalDavNs = "urn:ietf:params:xml:ns:caldav";
inline constexpr std::string_view kCardDavNs = "urn:ietf:params:xml:ns:carddav";
inline constexpr std::string_view kAppleIcalNs = "http://apple.com/ns/ical/";

// One element: its namespace and local name, its text (the text of all its descendants, entities
// and CDATA decoded), and its child elements in document order.
struct XmlElement {
  std::string ns;
  std::string name;
  std::string text;
  std::vector<XmlElement> children;

  bool is(std::string_view want_ns, std::string_view want_name) const {
    return ns == want_ns && name == want_name;
  }
  // The first child of that name, or null.
  const XmlElement* child(std::string_view want_ns, std::string_view want_name) const;
};

// The document's root element; an error when the text is not well-formed XML.
Result<XmlElement> parse_xml(std::string_view text);

// The status code of an HTTP status line ("HTTP/1.1 200 OK" gives 200); 0 when there is none.
int status_code_of(std::string_view status_line);

struct DavPropstat {
  int status = 0;
  std::vector<XmlElement> props;  // the children of its DAV:prop
};

struct DavResponse {
  std::string href;  // the first DAV:href, trimmed and decoded
  int status = 0;    // the response's own DAV:status; 0 when it has none (only propstats)
  std::vector<DavPropstat> propstats;

  // A property reported with a 2xx status, or null.
  const XmlElement* prop(std::string_view ns, std::string_view name) const;
  // The trimmed text of such a property; empty when there is none.
  std::string prop_text(std::string_view ns, std::string_view name) const;
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string sync_token;  // the top-level DAV:sync-token (RFC 6578), trimmed; empty when none
};

// The responses of a DAV:multistatus document, in document order. Error "not a multistatus
// answer" when the text is not XML or its root is no DAV:multistatus.
Result<Multistatus> parse_multistatus(std::string_view body);

}  // namespace zelvo::dav
