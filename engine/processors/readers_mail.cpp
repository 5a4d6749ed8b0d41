// Answer readers of mailboxes, folders, notes, preferences and datasets.
#include <functional>

#include "engine/email/summary.h"
#include "engine/exports/exports.h"
#include "engine/processors/preferences.h"
#include "engine/processors/reader_helpers.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {
namespace {

using processors::all_in;
using processors::Answer;
using processors::find_in;
using processors::first_field;
using processors::first_of;
using processors::names_of;
using processors::number_field;
using processors::read_answer;
using processors::yes_field;

// Access-list entries: every element of the answer with a `name` (or `key`) and rights.
Json acl_entries(const Answer& a) {
  Json list = Json::array();
  // Held in a std::function because the lambda calls itself, which it could not do through a plain
  // auto variable. It captures itself and the list by reference and is used only within this call.
  std::function<void(const Element&)> walk = [&](const Element& e) {
    const std::string* name = e.attr("name");
    if (name == nullptr) name = e.attr("key");
    // Only a leaf with a name is an entry. A named element that has children is taken as a
    // wrapper: its own name is not listed, and its children are searched instead.
    if (name != nullptr && e.children.empty()) {
      list.push_back(processors::acl_entry(*name, e.attr_or("rights", e.text_or_empty())));
      return;
    }
    for (const Element& c : e.children) walk(c);
  };
  for (const Element& e : a) walk(e);
  return list;
}

// Mailbox names: the `mailbox` attribute of every answer element, else its text.
Json mailbox_names(const Answer& a, std::string_view tag) {
  std::vector<const Element*> entries = all_in(a, tag);
  // When no element has the tag, the top elements themselves are taken as the names. names_of then
  // drops those without a name.
  if (entries.empty()) entries = processors::every_of(a);
  return names_of(entries, "mailbox");
}

Json folder_entry(const Element& e) {
  Json j = Json::object();
  const std::string path = e.attr_or("mailbox", e.attr_or("path", e.text_or_empty()));
  // The name is the part after the last slash: "Work/Plans" gives "Plans", "INBOX" has no slash
  // and stays whole, and "Work/" gives an empty name. The path field keeps the full text.
  const std::size_t slash = path.rfind('/');
  j["path"] = path;
  j["name"] = slash == std::string::npos ? path : path.substr(slash + 1);
  // The capitalised spelling is asked first. A count that is absent or not a number becomes 0.
  j["messages"] = number_field(e, {"Messages", "messages"});
  j["unseen"] = number_field(e, {"Unseen", "unseen"});
  j["mailboxClass"] = first_field(e, {"Class", "mailboxClass"}).value_or("");
  return j;
}

}  // namespace

Text processACLList(In answer) {
  return read_answer(answer, acl_entries);
}

Text processMailboxACLList(In answer) {
  return read_answer(answer, acl_entries);
}

Text processMailboxNames(In answer) {
  return read_answer(answer, [](const Answer& a) { return mailbox_names(a, "mailbox"); });
}

Text processMailboxSubList(In answer) {
  return read_answer(answer,
                     [](const Answer& a) { return mailbox_names(a, "mailboxSubscription"); });
}

Text processMailboxAliasList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element* e : all_in(a, "mailboxAlias")) {
      Json j = Json::object();
      // The attribute name is preferred over alias. The target mailbox may be an attribute or the
      // element's text.
      j["alias"] = e->attr_or("name", e->attr_or("alias"));
      j["mailbox"] = e->attr_or("mailbox", e->text_or_empty());
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processSharedFolders(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    // all_in does not look below a hit, so a mailbox nested in another mailbox gets no entry of
    // its own here.
    for (const Element* e : all_in(a, "mailbox")) {
      Json j = folder_entry(*e);
      std::string owner = e->attr_or("ownerName");
      const std::string path = j["path"].get<std::string>();
      // Without an ownerName the owner is read from a path that starts with a tilde. For
      // "~sales/Shared" the slash is at 6, so 5 characters from position 1 give "sales". With no
      // slash the count becomes huge and substr stops at the end, so "~sales" gives "sales" as
      // well.
      if (owner.empty() && !path.empty() && path[0] == '~')
        owner = path.substr(1, path.find('/') - 1);
      j["owner"] = owner;
      j["rights"] = e->attr_or("rights");
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processNoteFolders(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element* e : all_in(a, "mailbox")) list.push_back(folder_entry(*e));
    return list;
  });
}

Text processNoteList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element* e : all_in(a, "folderReport")) {
      const std::string* uid = e->attr("UID");
      // Reports with no UID or an empty one are skipped, so each note in the list has a uid.
      if (uid == nullptr || uid->empty()) continue;
      Json j = Json::object();
      j["uid"] = *uid;
      // The fields are asked for under these exact names, and the date stays in the server's own
      // text form.
      j["title"] = e->field_or("Subject");
      j["date"] = e->field_or("INTERNALDATE");
      j["size"] = number_field(*e, {"SIZE"});
      j["color"] = e->field_or("X-Color");
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processNoteUid(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    for (const Element& e : a) {
      // Takes the first top element that has a UID in either spelling and ignores the rest. A UID
      // that is present but empty still counts as found.
      if (auto uid = first_field(e, {"UID", "uid"})) {
        Json j = Json::object();
        j["uid"] = *uid;
        return j;
      }
    }
    // Null tells the caller that no element carried a UID, as opposed to an object with an empty
    // one.
    return Json(nullptr);
  });
}

Text processFolderReportItem(In element) {
  return read_element_input(element, [](const Element& e) -> Result<Json> {
    Json j = Json::object();
    j["folder"] = e.attr_or("folder");
    j["mode"] = e.attr_or("mode");
    j["uid"] = e.attr_or("UID");
    return j;
  });
}

Text processFolderStatus(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    // Each count is looked up in three spellings, the first one present being used. A missing
    // count reads as 0, so a uidValidity of 0 can also mean that none was sent.
    j["messages"] = number_field(e, {"MESSAGES", "messages", "Messages"});
    j["unseen"] = number_field(e, {"UNSEEN", "unseen", "Unseen"});
    j["uidNext"] = number_field(e, {"UIDNEXT", "uidNext", "UIDNext"});
    j["uidValidity"] = number_field(e, {"UIDVALIDITY", "uidValidity", "UIDValidity"});
    return j;
  });
}

Text processFolderSyncResponse(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element* e : all_in(a, "folderReport")) {
      // Unlike the note list, a report without a UID is kept, with an empty uid, so each report
      // found gives one entry and the order of the answer is kept.
      Json j = Json::object();
      j["mode"] = e->attr_or("mode");
      j["uid"] = e->attr_or("UID");
      auto summary = email::summary_from_element(*e, e->attr_or("folder"));
      // A report without a usable summary gets null data, while its mode and uid are still
      // delivered. Callers must be ready for null here.
      j["data"] = summary ? std::move(*summary) : Json(nullptr);
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processPrefsResponse(In answer) {
  return read_answer(answer, processors::prefs_response);
}

Text processDirectoryBooks(In answer) {
  return read_answer(answer, processors::directory_books);
}

Text processRpopList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    std::vector<const Element*> entries = all_in(a, "rpop");
    // With no rpop elements the children of rpopList are taken, whatever their tags. The pointers
    // lead into the answer, which outlives the loop below.
    if (entries.empty()) {
      if (const Element* holder = find_in(a, "rpopList")) {
        for (const Element& c : holder->children) entries.push_back(&c);
      }
    }
    for (const Element* e : entries) {
      Json j = Json::object();
      // An entry may be named only by its tag: a child with tag "work" and neither name nor key is
      // listed as "work".
      j["name"] = first_field(*e, {"name", "key"}).value_or(e->tag);
      j["server"] = first_field(*e, {"authName", "server", "host"}).value_or("");
      j["port"] = number_field(*e, {"port"});
      j["userName"] = first_field(*e, {"userName", "user", "login"}).value_or("");
      // Both switches are false when none of their names is present.
      j["ssl"] = yes_field(*e, {"TLS", "ssl", "SSL"});
      j["leaveOnServer"] = yes_field(*e, {"leave", "leaveOnServer"});
      j["checkInterval"] = number_field(*e, {"period", "checkInterval", "interval"});
      std::string mailbox = first_field(*e, {"mailbox", "targetMailbox"}).value_or("");
      // Tested for emptiness rather than absence, so a mailbox field that is present but empty
      // also becomes INBOX.
      j["mailbox"] = mailbox.empty() ? std::string("INBOX") : mailbox;
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processDatasetGet(In answer, In key) {
  return read_elements_input(answer, [&](const Answer& a) -> Result<Json> {
    Json values = Json::object();
    // all_in stops at each subKey it finds, so a subKey nested in another is not an entry of its
    // own. A subKey without a key cannot be addressed and is skipped.
    for (const Element* s : all_in(a, "subKey")) {
      const std::string* k = s->attr("key");
      if (k == nullptr) continue;
      // A value with children becomes a record and a plain one a string, so the caller may get
      // either. When a key repeats, the last value wins.
      values[*k] = processors::value_of(*s);
    }
    // An empty key asks for the whole object. Otherwise the single value is returned, or null when
    // the dataset lacks that key.
    if (key.empty()) return values;
    const Json* hit = member(values, key);
    return hit ? *hit : Json(nullptr);
  });
}

Text processDatasetList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    for (const Element* e : all_in(a, "datasetEntry")) {
      Json j = Json::object();
      j["id"] = e->attr_or("entry", e->attr_or("name"));
      Json fields = Json::object();
      for (const Element& c : e->children) {
        // A child is stored under its key attribute, or under its tag when it has none. Only its
        // text is taken, not a nested record.
        const std::string name = c.attr_or("key", c.tag);
        fields[name] = c.text_or_empty();
      }
      for (const auto& [k, v] : e->attrs) {
        // Attributes fill only the names that the children did not set, so this loop must come
        // second. With entry "7", attribute color "red" and a child color "blue", the id is "7"
        // and color is "blue". The entry attribute is left out because it is already the id.
        if (k != "id" && k != "entry" && !fields.contains(k)) fields[k] = v;
      }
      j["fields"] = std::move(fields);
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processDatasetSubsets(In answer) {
  return read_answer(answer, [](const Answer& a) { return names_of(all_in(a, "subset"), "name"); });
}

}  // namespace zelvo::engine::exports
