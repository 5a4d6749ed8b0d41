// Answer readers of the server's file storage.
#include "engine/exports/exports.h"
#include "engine/processors/reader_helpers.h"
#include "engine/sharing/rights.h"
#include "engine/utils/reader.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::exports {
namespace {

using processors::all_in;
using processors::find_in;
using processors::first_field;
using processors::first_of;
using processors::number_field;
using processors::record_of;

using Answer = std::vector<Element>;

Json file_entry(const Element& e) {
  Json j = Json::object();
  std::string name = first_field(e, {"fileName"}).value_or("");
  if (name.empty()) name = first_field(e, {"name"}).value_or("");
  const bool directory = e.attr_or("type") == "directory";
  j["name"] = name;
  j["size"] = number_field(e, {"size"});
  std::string modified = first_field(e, {"timeModified"}).value_or("");
  if (modified.empty()) modified = first_field(e, {"modified"}).value_or("");
  j["modified"] = modified;
  j["created"] = first_field(e, {"timeCreated", "created"}).value_or("");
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
  if (entries.empty()) entries = all_in(a, "file");
  if (entries.empty()) {
    for (const Element& e : a) entries.push_back(&e);
  }
  for (const Element* e : entries) list.push_back(file_entry(*e));
  return list;
}

// File attributes: child elements as fields, and the access list with readable rights.
Json file_attributes(const Answer& a) {
  Json j = Json::object();
  Json acl = Json::array();
  for (const Element& e : a) {
    for (const Element& c : e.children) {
      if (c.tag == "ACL" || c.tag == "acl" || c.tag == "accessControlList") {
        for (const Element& entry : c.children) {
          Json item = Json::object();
          item["name"] = entry.attr_or("name", entry.attr_or("key", entry.tag));
          const std::string rights = entry.attr_or("rights", entry.text_or_empty());
          item["rights"] = rights;
          item["displayRights"] = sharing::format_rights(rights);
          acl.push_back(std::move(item));
        }
      } else if (c.tag == "subKey" && c.attr("key")) {
        j[*c.attr("key")] = c.children.empty() ? Json(c.text_or_empty()) : record_of(c);
      } else {
        j[c.tag] = c.children.empty() ? Json(c.text_or_empty()) : record_of(c);
      }
    }
  }
  j["acl"] = std::move(acl);
  return j;
}

}  // namespace

Text processFileList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> { return file_list(a); });
}

Text processListFiles(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> { return file_list(a); });
}

Text processFileAttrRead(In answer) {
  return read_elements_input(answer,
                             [](const Answer& a) -> Result<Json> { return file_attributes(a); });
}

Text processFileAttributes(In answer) {
  return read_elements_input(answer,
                             [](const Answer& a) -> Result<Json> { return file_attributes(a); });
}

Text processFetchItemAttributes(In answer) {
  return read_elements_input(
      answer, [](const Answer& a) -> Result<Json> { return record_of(first_of(a)); });
}

Text processFileDirInfo(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element* info = find_in(a, "fileDirInfo");
    const Element& e = info ? *info : first_of(a);
    Json j = Json::object();
    j["totalSize"] = number_field(e, {"totalSize", "size", "Size"});
    j["fileCount"] = number_field(e, {"fileCount", "files", "Files"});
    j["dirCount"] = number_field(e, {"dirCount", "directories", "dirs"});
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
    j["expires"] = first_field(e, {"timeTill", "expires", "expiry"}).value_or("");
    return j;
  });
}

Text processFileRead(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    const Element* b = e.find("base64");
    j["content"] = b ? b->text_or_empty() : e.text_or_empty();
    j["fileSize"] = number_field(e, {"fileSize", "size"});
    return j;
  });
}

}  // namespace zelvo::engine::exports
