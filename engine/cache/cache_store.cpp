/*
 * Holds one user's cached messages in nested maps, folder name to uid to entry, and loads,
 * changes, queries and exports them. Changes to cached data set dirty_, which stays set until
 * clear_dirty(). Keywords from enrich() for a message not yet cached wait in pending_ until
 * store() brings that message in. export_json and from_export form a pair: read_cache_file parses
 * for one the text that the other writes, so a change of shape must be made on both sides.
 */
#include "engine/cache/cache_store.h"

#include <algorithm>

#include "engine/cache/cache_file.h"
#include "engine/email/flags.h"
#include "engine/utils/json_writer.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::cache {
namespace {

constexpr std::string_view kMetaFields[] = {"uidValidity", "messageCount", "lastSync", "syncID",
                                            "clientID"};

// Compares UIDs as numbers when both are decimal, else as texts.
bool uid_less(const std::string& a, const std::string& b) {
  auto x = parse_integer(a);
  auto y = parse_integer(b);
  if (x && y) return *x < *y;
  return a < b;
}

}  // namespace

std::optional<CacheStore>& current_cache() {
  static std::optional<CacheStore> cache;
  return cache;
}

template <class J>
Result<Json> folder_meta_from(const J& value) {
  if (!value.is_object()) {
    return err("invalid type: expected folder metadata, found " + std::string(value.type_name()));
  }
  Json meta = Json::object();
  for (std::string_view key : kMetaFields) {
    if (const J* v = member(value, key)) {
      if (v->is_structured()) return err("invalid type: " + std::string(key) + " is not a value");
      // Going through text turns a scalar of either JSON type into a Json. The false argument
      // disables parse exceptions.
      meta[std::string(key)] = Json::parse(dump(*v), nullptr, false);
    }
  }
  return meta;
}

// The template body is visible only here, so these instantiations give other files, such as
// cache_file.cpp with MapJson, something to link against.
template Result<Json> folder_meta_from<Json>(const Json&);
template Result<Json> folder_meta_from<MapJson>(const MapJson&);

Result<CacheStore> CacheStore::from_export(std::string_view text, std::string_view fallback_user) {
  auto contents = read_cache_file(text, fallback_user);
  if (!contents) return std::move(contents).take_error();
  CacheStore store(std::move(contents->username));
  store.folders_ = std::move(contents->folders);
  store.settings_ = std::move(contents->settings);
  return store;
}

std::string CacheStore::export_json() const {
  std::string out = "{\"version\":2,\"username\":";
  // The username goes before the folders because the reader passes the name read so far to each
  // entry it finishes.
  utils::append_json_string(out, username_);
  out += ",\"folders\":{";
  bool first_folder = true;
  for (const auto& [name, state] : folders_) {
    if (!first_folder) out += ',';
    first_folder = false;
    utils::append_json_string(out, name);
    out += ":{\"emails\":{";
    bool first = true;
    for (const auto& [uid, entry] : state.emails) {
      if (!first) out += ',';
      first = false;
      utils::append_json_string(out, uid);
      out += ':';
      append_index_json(out, entry);
    }
    out += "},\"meta\":";
    out += state.meta ? dump(*state.meta) : "null";
    out += '}';
  }
  out += "},\"settings\":";
  out += dump(settings_);
  out += '}';
  return out;
}

// Username and settings survive; folders, their metadata and waiting keywords go.
void CacheStore::clear_all() {
  folders_.clear();
  pending_.clear();
  dirty_ = true;
}

bool CacheStore::clear_folder(const std::string& folder) {
  const bool existed = folders_.erase(folder) > 0;
  // Waiting keywords of the folder go too; otherwise a later store() would apply them to messages
  // cached after the clearing.
  for (auto it = pending_.begin(); it != pending_.end();) {
    it = it->first.first == folder ? pending_.erase(it) : std::next(it);
  }
  dirty_ = true;
  return existed;
}

void CacheStore::apply(EmailIndex& entry, const PendingEnrichment& k) {
  entry.body_text = k.body;
  entry.attachment_text = k.attachments;
  // Without extensions the entry keeps those it has, while body and attachment texts are replaced
  // even by empty ones.
  if (k.extensions) entry.attachment_exts = *k.extensions;
  entry.body_indexed = true;
  // The query in search() is matched against the lower-case copies, so they must follow a change
  // of the texts.
  entry.body_lower = utils::to_lower(entry.body_text);
  entry.attachment_lower = utils::to_lower(entry.attachment_text);
}

void CacheStore::store(const std::string& folder, std::vector<EmailIndex> entries) {
  FolderState& state = folders_[folder];
  for (EmailIndex& e : entries) {
    auto pending = pending_.find({folder, e.uid});
    if (pending != pending_.end()) {
      apply(e, pending->second);
      // Waiting keywords are used once; left in place, they would overwrite newer data at the next
      // store of that uid.
      pending_.erase(pending);
    }
    std::string uid = e.uid;
    state.emails.insert_or_assign(std::move(uid), std::move(e));
  }
  dirty_ = true;
}

std::vector<const EmailIndex*> CacheStore::emails(const std::string& folder) const {
  std::vector<const EmailIndex*> out;
  auto it = folders_.find(folder);
  if (it == folders_.end()) return out;
  out.reserve(it->second.emails.size());
  // The pointers refer into the map and hold until the entry is erased.
  for (const auto& [uid, e] : it->second.emails) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const EmailIndex* a, const EmailIndex* b) {
    if (a->date != b->date) return a->date > b->date;
    // Swapped arguments put the higher uid first among equal dates: 10 comes before 9, though as
    // text "9" is the greater.
    return uid_less(b->uid, a->uid);
  });
  return out;
}

std::size_t CacheStore::count(const std::string& folder) const {
  auto it = folders_.find(folder);
  return it == folders_.end() ? 0 : it->second.emails.size();
}

bool CacheStore::update_flags(const std::string& folder, const std::string& uid,
                              std::vector<std::string> flags) {
  auto f = folders_.find(folder);
  if (f == folders_.end()) return false;
  auto e = f->second.emails.find(uid);
  if (e == f->second.emails.end()) return false;
  apply_flags(e->second, std::move(flags));
  dirty_ = true;
  return true;
}

bool CacheStore::remove(const std::string& folder, const std::string& uid) {
  auto f = folders_.find(folder);
  // An unknown folder or uid leaves dirty_ alone. Removing the last message keeps the folder and
  // its metadata.
  if (f == folders_.end() || f->second.emails.erase(uid) == 0) return false;
  dirty_ = true;
  return true;
}

const Json* CacheStore::meta(const std::string& folder) const {
  auto f = folders_.find(folder);
  if (f == folders_.end() || !f->second.meta) return nullptr;
  return &*f->second.meta;
}

void CacheStore::set_meta(const std::string& folder, Json meta) {
  // Creates the folder when it is not there yet, so metadata can precede its messages.
  folders_[folder].meta = std::move(meta);
  dirty_ = true;
}

std::vector<std::string> CacheStore::labels(const std::string& folder) const {
  std::vector<std::string> out;
  for (const auto& [name, state] : folders_) {
    if (!folder.empty() && name != folder) continue;
    for (const auto& [uid, e] : state.emails) {
      for (const auto& l : e.labels) out.push_back(l);
    }
  }
  // unique removes only neighbouring duplicates, so the list must be sorted first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Json CacheStore::stats() const {
  std::size_t emails = 0, indexed = 0;
  Json per_folder = Json::object();
  for (const auto& [name, state] : folders_) {
    emails += state.emails.size();
    for (const auto& [uid, e] : state.emails) indexed += e.body_indexed ? 1 : 0;
    per_folder[name] = state.emails.size();
  }
  Json j = Json::object();
  j["folderCount"] = folders_.size();
  j["emailCount"] = emails;
  j["indexedBodies"] = indexed;
  j["folders"] = std::move(per_folder);
  return j;
}

bool CacheStore::enrich(const std::string& folder, const std::string& uid,
                        PendingEnrichment keywords) {
  auto f = folders_.find(folder);
  if (f != folders_.end()) {
    auto e = f->second.emails.find(uid);
    if (e != f->second.emails.end()) {
      apply(e->second, keywords);
      dirty_ = true;
      return true;
    }
  }
  // A second call for the same uid replaces the waiting keywords. dirty_ stays as it is, because
  // pending_ is not part of the export.
  pending_.insert_or_assign({folder, uid}, std::move(keywords));
  return false;
}

}  // namespace zelvo::engine::cache
