// The in-memory mail cache of one user: folders of cached messages with their metadata, the
// dirty mark that tells the page to save, and keywords waiting for a message not yet cached.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cache/email_index.h"
#include "engine/utils/json.h"

namespace zelvo::engine::cache {

struct FolderState {
  std::map<std::string, EmailIndex> emails;  // by uid
  std::optional<Json> meta;                  // FolderMeta
};

struct PendingEnrichment {
  std::string body;
  std::string attachments;
  std::optional<std::vector<std::string>> extensions;
};

class CacheStore {
 public:
  explicit CacheStore(std::string username) : username_(std::move(username)) {}

  const std::string& username() const { return username_; }
  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

  // A store holding the state of an exported text.
  static Result<CacheStore> from_export(std::string_view text, std::string_view fallback_user);
  std::string export_json() const;

  void clear_all();
  bool clear_folder(const std::string& folder);
  // Stores the entries (replacing those with the same uid) and applies waiting keywords.
  void store(const std::string& folder, std::vector<EmailIndex> entries);
  // Newest first.
  std::vector<const EmailIndex*> emails(const std::string& folder) const;
  std::size_t count(const std::string& folder) const;
  bool update_flags(const std::string& folder, const std::string& uid,
                    std::vector<std::string> flags);
  bool remove(const std::string& folder, const std::string& uid);
  const Json* meta(const std::string& folder) const;
  void set_meta(const std::string& folder, Json meta);
  std::vector<std::string> labels(const std::string& folder) const;
  Json stats() const;
  // Applies the keywords now (true) or keeps them for the next store of that uid (false).
  bool enrich(const std::string& folder, const std::string& uid, PendingEnrichment keywords);

  const std::map<std::string, FolderState>& folders() const { return folders_; }

 private:
  static void apply(EmailIndex& entry, const PendingEnrichment& keywords);

  std::string username_;
  std::map<std::string, FolderState> folders_;
  MapJson settings_ = MapJson::object();
  std::map<std::pair<std::string, std::string>, PendingEnrichment> pending_;
  bool dirty_ = false;
};

// The one cache of the page (absent before cacheInit and after cacheShutdown).
std::optional<CacheStore>& current_cache();

// The five FolderMeta fields of `value`, in their order; fails when it is not an object.
template <class J>
Result<Json> folder_meta_from(const J& value);

}  // namespace zelvo::engine::cache
