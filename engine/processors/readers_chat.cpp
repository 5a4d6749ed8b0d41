// Answer readers of chat, presence, calls and meetings.
#include "engine/exports/exports.h"
#include "engine/processors/reader_helpers.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {
namespace {

using processors::all_in;
using processors::Answer;
using processors::first_field;
using processors::first_of;
using processors::first_record;
using processors::record_of;

}  // namespace

Text processRosterList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json roster = Json::array();
    // all_in finds the items at any depth, so it does not matter whether the server wraps them in
    // a list element.
    for (const Element* item : all_in(a, "rosterItem")) {
      Json j = Json::object();
      j["jid"] = item->attr_or("peer");
      // realName is used only when name is absent; a name that is present but empty stays empty.
      j["name"] = first_field(*item, {"name", "realName"}).value_or("");
      j["subscription"] = item->attr_or("subscription");
      Json groups = Json::array();
      for (const Element* g : item->children_named("group")) groups.push_back(g->text_or_empty());
      j["groups"] = std::move(groups);
      j["presence"] = first_field(*item, {"presence"}).value_or("");
      j["status"] = first_field(*item, {"status"}).value_or("");
      roster.push_back(std::move(j));
    }
    Json pending = Json::array();
    for (const Element* p : all_in(a, "presence")) {
      // Only requests to subscribe are pending; presence elements of any other type are passed
      // over. This list is gathered apart from the roster, so a peer can appear in both.
      if (p->attr_or("type") != "subscribe") continue;
      Json j = Json::object();
      j["jid"] = p->attr_or("peer");
      j["type"] = "subscribe";
      pending.push_back(std::move(j));
    }
    Json out = Json::object();
    out["roster"] = std::move(roster);
    out["pendingSubscriptions"] = std::move(pending);
    return out;
  });
}

Text processPresenceProbe(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    j["jid"] = first_field(e, {"peer", "jid"}).value_or("");
    // The type stands in for a missing presence, and the element's own text for both. With type
    // "away" and no presence field, the result is "away".
    j["presence"] = first_field(e, {"presence", "type"}).value_or(e.text_or_empty());
    j["status"] = first_field(e, {"status"}).value_or("");
    return j;
  });
}

Text processMucList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element& e : a) {
      // An element without children counts as its own single entry. Both branches give a temporary
      // copy of the list, which the loop keeps alive until it ends, so `c` must not be kept beyond
      // it; record_of copies out what is needed.
      for (const Element& c : e.children.empty() ? std::vector<Element>{e} : e.children) {
        Json j = record_of(c);
        // Fills in a name only when the record has none. An entry with just room "a" keeps its
        // room field and also gets name "a"; with none of the three fields, its text is the name.
        if (!j.contains("name"))
          j["name"] = first_field(c, {"room", "jid", "peer"}).value_or(c.text_or_empty());
        list.push_back(std::move(j));
      }
    }
    return list;
  });
}

Text processCallHistory(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element& e : a) {
      // A bare element is one call, while an element with children is a wrapper whose children are
      // the calls. The wrapper's own attributes are not kept.
      if (e.children.empty()) {
        list.push_back(record_of(e));
      } else {
        for (const Element& c : e.children) list.push_back(record_of(c));
      }
    }
    return list;
  });
}

// This and the two meeting readers below use only the first answer element; further elements are
// ignored.
Text processCallStart(In answer) {
  return first_record(answer);
}
Text processMeetingActivate(In answer) {
  return first_record(answer);
}
Text processMeetingCreate(In answer) {
  return first_record(answer);
}

Text processMeetingFind(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    // Each top element gives one record, even one with children. Its childless children become
    // fields of that record, not entries of the list.
    for (const Element& e : a) list.push_back(record_of(e));
    return list;
  });
}

}  // namespace zelvo::engine::exports
