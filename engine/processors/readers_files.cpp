// Answer readers of the server's file storage.
#include "engine/exports/exports.h"
#include "engine/processors/reader_helpers.h"
#include "engine/utils/reader.h"

namespace zelvo::engine::exports {
namespace {

using processors::acl_entry;
using processors::all_in;
using processors::Answer;
using processors::content_of;
using processors::find_in;
using processors::first_field;
using processors::first_of;
using processors::number_field;
using processors::read_answer;
using processors::value_of;

Json file_entry(const Element& e) {
  Json j = Json::object();
  std::string name = first_field(e, {"fileName"}).value_or("");
  // Asked in two steps so that an empty fileName also falls back to name. One first_field call
  // with both names would stop at the empty one. The modified time below works the same way.
  if (name.empty()) name = first_field(e, {"name"}).value_or("");
  // Only the exact word "directory" marks a directory; another type or none makes the entry a
  // file. Both type and isDirectory come from this one test, so they cannot disagree.
  const bool directory = e.attr_or("type") == "directory";
  j["name"] = name;
  j["size"] = number_field(e, {"size"});
  std::string modified = first_field(e, {"timeModified"}).value_or("");
  if (modified.empty()) modified = first_field(e, {"modified"}).value_or("");
  j["modified"] = modified;
  // Here both names are in one call, so a timeCreated that is present but empty stays empty and
  // created is not tried.
  j["created"] = first_field(e, {"timeCreated", "created"}).value_or("");
  // An absent type becomes null, which keeps it apart from one that is present but empty.
  if (auto mime = first_field(e, {"mimeType"}))
    j["mimeType"] = *mime;
  else
    j["mimeType"] = nullptr;
  j["type"] = directory ? "directory" : "file";
  j["isDirectory"] = directory;
  return j;
}

// The entries of a file listing: `fileInfo`/`file` elements, else every answer element.
Json file_list(const Answer& a) {
  Json list = Json::array();
  std::vector<const Element*> entries = all_in(a, "fileInfo");
  // The next source is tried only when the one before found nothing, so the kinds are not mixed:
  // with one fileInfo and three separate file elements, just the fileInfo is listed.
  if (entries.empty()) entries = all_in(a, "file");
  if (entries.empty()) entries = processors::every_of(a);
  for (const Element* e : entries) list.push_back(file_entry(*e));
  return list;
}

// File attributes: child elements as fields, and the access list with readable rights.
Json file_attributes(const Answer& a) {
  Json j = Json::object();
  Json acl = Json::array();
  for (const Element& e : a) {
    for (const Element& c : e.children) {
      // Three spellings of the access list are accepted, and the entries of all such children are
      // gathered in one list.
      if (c.tag == "ACL" || c.tag == "acl" || c.tag == "accessControlList") {
        for (const Element& entry : c.children) {
          // The name falls back to the key attribute and then to the tag, and the rights fall back
          // to the text. An entry with tag "bob", no attributes and text "lr" gives name "bob" and
          // rights "lr".
          acl.push_back(acl_entry(entry.attr_or("name", entry.attr_or("key", entry.tag)),
                                  entry.attr_or("rights", entry.text_or_empty())));
        }
      } else if (c.tag == "subKey" && c.attr("key")) {
        // The key attribute names the field, so several subKey children stay apart instead of
        // overwriting each other under one tag.
        j[*c.attr("key")] = value_of(c);
      } else {
        // A subKey without a key also lands here, under its tag. When a field name repeats, the
        // last one wins.
        j[c.tag] = value_of(c);
      }
    }
  }
  // Written after the loops, so a field named "acl" cannot replace the list. An answer without one
  // still gives an empty array.
  j["acl"] = std::move(acl);
  return j;
}

}  // namespace

Text processFileList(In answer) {
  return read_answer(answer, file_list);
}

Text processListFiles(In answer) {
  return read_answer(answer, file_list);
}

Text processFileAttrRead(In answer) {
  return read_answer(answer, file_attributes);
}

Text processFileAttributes(In answer) {
  return read_answer(answer, file_attributes);
}

Text processFetchItemAttributes(In answer) {
  return processors::first_record(answer);
}

Text processFileDirInfo(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element* info = find_in(a, "fileDirInfo");
    // The totals may sit in a nested fileDirInfo or directly on the first element. The pointer and
    // the reference lead into the answer or to the shared empty element, so nothing is copied.
    const Element& e = info ? *info : first_of(a);
    Json j = Json::object();
    j["totalSize"] = number_field(e, {"totalSize", "size", "Size"});
    j["fileCount"] = number_field(e, {"fileCount", "files", "Files"});
    j["dirCount"] = number_field(e, {"dirCount", "directories", "dirs"});
    // An absent limit is reported as 0, just like a limit of 0 sent by the server.
    j["sizeLimit"] = number_field(e, {"sizeLimit", "StorageLimit", "limit"});
    j["fileLimit"] = number_field(e, {"fileLimit", "filesLimit", "FilesLimit"});
    return j;
  });
}

Text processFileLock(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    j["lockToken"] = first_field(e, {"lockToken", "token"}).value_or("");
    // The first name present wins and its text is passed on unparsed, so the format of the expiry
    // is the server's.
    j["expires"] = first_field(e, {"timeTill", "expires", "expiry"}).value_or("");
    return j;
  });
}

Text processFileRead(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    // The text is passed on as it stands. Nothing here decodes the content of a base64 child, and
    // fileSize is what the server reports, not a length measured from this text.
    j["content"] = content_of(e);
    j["fileSize"] = number_field(e, {"fileSize", "size"});
    return j;
  });
}

}  // namespace zelvo::engine::exports
