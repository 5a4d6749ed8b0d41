/*
 * Turns a WebDAV answer into plain values that outlive the XML parser. The libxml2 tree is copied
 * recursively into XmlElement objects and then freed, and the multistatus reader walks that copy
 * to fill responses, their propstats and the sync token. Missing parts become empty strings or
 * status 0 instead of errors; malformed XML or a wrong root element is what makes reading fail.
 * Look-ups return pointers into the copied vectors, so they hold while the owning object is
 * neither changed nor destroyed.
 */
#include "dav/multistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <mutex>

#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

// Lets a unique_ptr free the tree on each way out of the parser function.
struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Joins text and CDATA in document order, going down into child elements: a<b>b</b>c gives "abc".
// Comments and other node types add nothing.
std::string text_of(const xmlNode* node) {
  std::string text;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      text += text_of(child);
    }
  }
  return text;
}

XmlElement element_of(const xmlNode* node) {
  XmlElement element;
  // An element without a namespace keeps an empty one, so it does not match a look-up in the DAV
  // namespaces.
  if (node->ns != nullptr && node->ns->href != nullptr) {
    element.ns = reinterpret_cast<const char*>(node->ns->href);
  }
  element.name = reinterpret_cast<const char*>(node->name);
  element.text = text_of(node);
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) element.children.push_back(element_of(child));
  }
  return element;
}

std::string trimmed(std::string_view text) {
  return std::string(trim_white_space(text));
}

}  // namespace

// Looks at direct children, not at deeper descendants.
const XmlElement* XmlElement::child(std::string_view want_ns, std::string_view want_name) const {
  for (const XmlElement& c : children) {
    if (c.is(want_ns, want_name)) return &c;
  }
  return nullptr;
}

Result<XmlElement> parse_xml(std::string_view text) {
  // libxml2 wants its global set-up done once before threads parse at the same time; call_once
  // makes later callers wait for it.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  // No network, no external entities or DTDs, no entity expansion beyond the predefined ones.
  std::unique_ptr<xmlDoc, DocDeleter> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "answer.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return err("not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return err("not well-formed XML");
  return element_of(root);
}

// Reads the three digits after the first space. "HTTP/1.1 404 Not Found" gives 404, while
// "HTTP/1.1 40" has too few digits and gives 0.
int status_code_of(std::string_view status_line) {
  const size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = trim_white_space(status_line.substr(space + 1));
  int code = 0;
  size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
    code = code * 10 + (rest[digits] - '0');
    ++digits;
  }
  return digits == 3 ? code : 0;
}

// Servers list properties they lack under a 404 propstat of the same response, so the status has
// to be checked before the name. A propstat without a readable status has 0 and is skipped too.
const XmlElement* DavResponse::prop(std::string_view ns, std::string_view name) const {
  for (const DavPropstat& propstat : propstats) {
    if (propstat.status < 200 || propstat.status > 299) continue;
    for (const XmlElement& p : propstat.props) {
      if (p.is(ns, name)) return &p;
    }
  }
  return nullptr;
}

// A property that is present but blank gives the same empty string as a missing one; use prop() to
// tell them apart.
std::string DavResponse::prop_text(std::string_view ns, std::string_view name) const {
  const XmlElement* p = prop(ns, name);
  return p ? trimmed(p->text) : "";
}

Result<Multistatus> parse_multistatus(std::string_view body) {
  auto root = parse_xml(body);
  if (!root || !root->is(kDavNs, "multistatus")) return err("not a multistatus answer");
  Multistatus multistatus;
  for (const XmlElement& child : root->children) {
    if (child.is(kDavNs, "sync-token")) {
      multistatus.sync_token = trimmed(child.text);
      continue;
    }
    if (!child.is(kDavNs, "response")) continue;
    DavResponse response;
    if (const XmlElement* href = child.child(kDavNs, "href")) response.href = trimmed(href->text);
    // child() stays at the top level of the response, so the status inside a propstat is not taken
    // for the response's own.
    if (const XmlElement* status = child.child(kDavNs, "status")) {
      response.status = status_code_of(trimmed(status->text));
    }
    for (const XmlElement& part : child.children) {
      if (!part.is(kDavNs, "propstat")) continue;
      DavPropstat propstat;
      if (const XmlElement* status = part.child(kDavNs, "status")) {
        propstat.status = status_code_of(trimmed(status->text));
      }
      // A propstat without a prop element is still kept, with its status and an empty list.
      if (const XmlElement* prop = part.child(kDavNs, "prop")) propstat.props = prop->children;
      response.propstats.push_back(std::move(propstat));
    }
    multistatus.responses.push_back(std::move(response));
  }
  return multistatus;
}

}  // namespace zelvo::dav
