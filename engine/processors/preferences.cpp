/*
 * Converts between the server's preference elements and the JSON the page uses. Readers locate
 * their section in the answer, take entry names through a shared helper and return empty
 * structures when the section is absent. The two XML writers work the other way: they escape every
 * inserted value and return an error, with no partial XML, for input of the wrong shape. The
 * dictionary reader stands apart, scanning a text notation by hand.
 */
#include "engine/processors/preferences.h"

#include "engine/utils/text_case.h"
#include "engine/utils/xml_text.h"

namespace zelvo::engine::processors {
namespace {

const Element* find_in(const std::vector<Element>& answer, std::string_view tag) {
  for (const Element& e : answer) {
    if (const Element* hit = e.find(tag)) return hit;
  }
  return nullptr;
}

// Lets both spellings of an entry be read alike: a subKey whose key attribute is "color" and an
// element whose tag is color both give "color".
std::string sub_key_name(const Element& e) {
  if (const std::string* k = e.attr("key")) return *k;
  return e.tag;
}

Json mailboxes_sort(const Element& sort) {
  Json out = Json::object();
  for (const Element& box : sort.children) {
    const std::string name = sub_key_name(box);
    // These defaults hold when the entry is missing or its text is empty, so each mailbox gets
    // both a field and an order.
    std::string field = "INTERNALDATE", order = "desc";
    for (const Element& c : box.children) {
      const std::string key = sub_key_name(c);
      if (key == "field" && !c.text_or_empty().empty()) field = c.text_or_empty();
      if (key == "order" && !c.text_or_empty().empty()) order = c.text_or_empty();
    }
    Json entry = Json::object();
    entry["field"] = field;
    entry["order"] = order;
    out[name] = std::move(entry);
  }
  return out;
}

// Gathers keys depth first in document order. It does not go inside a subKey, so keys nested in
// another entry are not taken for entries of their own.
void collect_sub_keys(const Element& e, Json& out) {
  for (const Element& c : e.children) {
    if (c.tag == "subKey") {
      if (const std::string* k = c.attr("key")) out.push_back(*k);
    } else {
      collect_sub_keys(c, out);
    }
  }
}

}  // namespace

Json prefs_response(const std::vector<Element>& answer) {
  Json prefs = Json::object();
  Json sort = Json::object();
  if (const Element* p = find_in(answer, "prefs")) {
    for (const Element& c : p->children) {
      if (c.tag == "MailboxesSort") {
        sort = mailboxes_sort(c);
      } else if (c.tag == "DirectoryBooks") {
        // This section has nested entries that a plain text would lose, so the whole element is
        // kept in encoded form.
        prefs[c.tag] = encode_element(c);
      } else {
        // An element with children gives an empty text here; its nested content is not carried
        // over.
        prefs[c.tag] = c.children.empty() ? c.text_or_empty() : std::string();
      }
    }
  }
  Json j = Json::object();
  j["prefs"] = std::move(prefs);
  j["mailboxesSort"] = std::move(sort);
  return j;
}

Json favorites_from(const std::vector<Element>& answer) {
  Json out = Json::array();
  const Element* holder = find_in(answer, "FavoriteMailboxesList");
  // A holder without entries yields an empty list and ends here. The wider search below is for
  // answers that have no holder at all.
  if (holder != nullptr) {
    collect_sub_keys(*holder, out);
    return out;
  }
  for (const Element& e : answer) {
    // collect_sub_keys looks only at children, so a subKey at the top level of the answer has to
    // be taken here.
    if (e.tag == "subKey") {
      if (const std::string* k = e.attr("key")) out.push_back(*k);
    } else {
      collect_sub_keys(e, out);
    }
  }
  return out;
}

Result<std::string> favorites_xml(const Json& paths) {
  if (!paths.is_array()) {
    return err("invalid type: expected a list of paths, found " + std::string(paths.type_name()));
  }
  std::string xml = "<FavoriteMailboxesList>";
  for (const auto& p : paths) {
    auto t = text_of(&p);
    // One entry that is not a text fails the whole call, so a shortened list is not mistaken for
    // the full one.
    if (!t) return err("invalid type: a path is not a text");
    xml += "<subKey key=\"";
    utils::append_escaped(xml, *t);
    xml += "\"/>";
  }
  xml += "</FavoriteMailboxesList>";
  return xml;
}

Json message_tags_from(const Element& element) {
  const Element* holder = element.find("MessageTags");
  // Without a wrapper the element itself is taken as the holder, which may be a single label entry
  // or a parent of several.
  if (holder == nullptr) holder = &element;
  Json out = Json::object();
  const auto read_tag = [&](const Element& tag) {
    const std::string* flag = tag.attr("key");
    if (flag == nullptr || flag->empty()) return;
    Json entry = Json::object();
    for (const Element& c : tag.children) {
      const std::string key = sub_key_name(c);
      if (key == "color" || key == "title") entry[key] = c.text_or_empty();
    }
    // A flag that occurs twice keeps the later entry whole; the color and title of the two are not
    // merged.
    out[*flag] = std::move(entry);
  };
  if (holder->tag == "subKey" && holder->attr("key")) {
    read_tag(*holder);
  } else {
    for (const Element& c : holder->children) {
      if (c.tag == "subKey") read_tag(c);
    }
  }
  return out;
}

Result<std::string> message_tags_xml(const Json& labels) {
  std::string xml = "<MessageTags>";
  const auto write = [&](const std::string& flag, const Json& label) {
    xml += "<subKey key=\"";
    utils::append_escaped(xml, flag);
    xml += "\"><subKey key=\"color\">";
    utils::append_escaped(xml, text_or(member(label, "color")));
    xml += "</subKey>";
    // A missing or null title writes no element, while an empty one writes an empty element. The
    // color element is written in either case.
    if (const Json* title = member(label, "title"); title && !title->is_null()) {
      xml += "<subKey key=\"title\">";
      utils::append_escaped(xml, text_or(title));
      xml += "</subKey>";
    }
    xml += "</subKey>";
  };
  // In a list each record carries its own flag, and records without one are skipped. In an object
  // the key is the flag, which is the shape message_tags_from returns.
  if (labels.is_array()) {
    for (const auto& l : labels) {
      if (!l.is_object()) return err("invalid type: a label is not an object");
      const std::string flag = text_or(member(l, "flag"));
      if (flag.empty()) continue;
      write(flag, l);
    }
  } else if (labels.is_object()) {
    for (auto it = labels.begin(); it != labels.end(); ++it) {
      if (!it.value().is_object()) return err("invalid type: a label is not an object");
      write(it.key(), it.value());
    }
  } else {
    return err("invalid type: expected a list of labels, found " + std::string(labels.type_name()));
  }
  xml += "</MessageTags>";
  return xml;
}

Json directory_books(const std::vector<Element>& answer) {
  Json out = Json::array();
  const Element* books = find_in(answer, "DirectoryBooks");
  if (books != nullptr) {
    for (const Element& b : books->children) {
      // The key attribute is preferred to baseDN, and a baseDN or dn child read below replaces
      // either. If several such children occur, the last one counts.
      std::string dn = b.attr_or("key", b.attr_or("baseDN"));
      std::string name;
      for (const Element& c : b.children) {
        const std::string key = sub_key_name(c);
        if (key == "baseDN" || key == "dn") dn = c.text_or_empty();
        if (key == "name" || key == "title") name = c.text_or_empty();
      }
      // The name is looked for in the children first, then in the name attribute, then in the
      // entry's own text if it has no children. If all are empty, the baseDN serves as the name.
      if (name.empty()) name = b.attr_or("name", b.children.empty() ? b.text_or_empty() : "");
      if (dn.empty()) continue;
      Json book = Json::object();
      book["baseDN"] = dn;
      book["name"] = name.empty() ? dn : name;
      out.push_back(std::move(book));
    }
  }
  const Element* enable = find_in(answer, "EnableDomainBooks");
  if (enable != nullptr && utils::iequals_ascii(utils::trim(enable->text_or_empty()), "YES")) {
    bool listed = false;
    // The domain book may already be among the entries above; the check keeps it from appearing
    // twice.
    for (const auto& b : out) listed = listed || b["baseDN"] == "$domain$";
    if (!listed) {
      Json book = Json::object();
      book["baseDN"] = "$domain$";
      book["name"] = "(My Domain)";
      out.push_back(std::move(book));
    }
  }
  return out;
}

// Reads one entry per round up to its semicolon. For "INBOX"=(#1069,#1117); the quoted part gives
// the name, the rest is cut to #1069,#1117 and the list becomes 1069 and 1117. A name that occurs
// twice keeps its later list.
Json zqk_dictionary(std::string_view text) {
  Json out = Json::object();
  std::string_view t = utils::trim(text);
  if (!t.empty() && t.front() == '{') t.remove_prefix(1);
  if (!t.empty() && t.back() == '}') t.remove_suffix(1);
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() &&
           (t[i] == ';' || t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t'))
      ++i;
    if (i >= t.size()) break;
    std::size_t end_entry;
    std::string name;
    bool quoted = false;
    if (t[i] == '"') {
      quoted = true;
      std::size_t k = i + 1;
      while (k < t.size() && t[k] != '"') {
        // A backslash makes the next character part of the name as it stands, so an escaped quote
        // does not end the name.
        if (t[k] == '\\' && k + 1 < t.size()) ++k;
        name.push_back(t[k]);
        ++k;
      }
      // An unterminated name runs to the end of the text and has no value.
      if (k >= t.size()) break;
      i = k + 1;
    }
    // The search starts after the closing quote, so a semicolon inside a quoted name does not
    // split the entry.
    end_entry = t.find(';', i);
    if (end_entry == std::string_view::npos) end_entry = t.size();
    std::string_view rest = t.substr(i, end_entry - i);
    // For a last entry without a semicolon this lands one past the end of the text, which the loop
    // condition accepts as finished.
    i = end_entry + 1;
    if (!quoted) continue;
    rest = utils::trim(rest);
    if (rest.empty() || rest.front() != '=') continue;
    rest = utils::trim(rest.substr(1));
    if (!rest.empty() && rest.front() == '(') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
    Json numbers = Json::array();
    for (std::string_view item : utils::split(rest, ',')) {
      item = utils::trim(item);
      if (!item.empty() && item.front() == '#') item.remove_prefix(1);
      // An item that is not an integer is left out and the rest are kept, so a list can be shorter
      // than its source or empty.
      if (auto n = parse_integer(item)) numbers.push_back(*n);
    }
    out[name] = std::move(numbers);
  }
  return out;
}

}  // namespace zelvo::engine::processors
