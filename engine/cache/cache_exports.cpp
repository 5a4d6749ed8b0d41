// The mail cache exports: the one in-memory cache of the page, its search, and the transforms
// from the server's folder reports into cache entries.
#include "engine/cache/cache_file.h"
#include "engine/cache/cache_search.h"
#include "engine/cache/cache_store.h"
#include "engine/cache/email_index.h"
#include "engine/exports/exports.h"
#include "engine/host/host.h"
#include "engine/utils/element.h"
#include "engine/utils/utf8.h"

namespace zelvo::engine::exports {
namespace {

using cache::CacheStore;
using cache::current_cache;

// Passes the input through utf8_prefix with a limit of 200, so that a whole cache export that
// fails to load does not flood the console.
void log_failure(std::string_view what, std::string_view error, std::string_view input) {
  host::console_error("[WASM] " + std::string(what) + " FAILED: " + std::string(error) +
                      " | json preview: " + std::string(utils::utf8_prefix(input, 200)));
}

// All or nothing: one element that text_of cannot read rejects the whole list.
// cacheEnrichAttachments uses it for file extensions too, so its errors may speak of flags there.
Result<std::vector<std::string>> flag_list(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::move(parsed).take_error();
  if (!parsed->is_array()) return err("invalid type: expected a list of flags");
  std::vector<std::string> flags;
  for (const auto& v : *parsed) {
    auto t = text_of(&v);
    if (!t) return err("invalid type: a flag is not a text");
    flags.push_back(*t);
  }
  return flags;
}

// A parse or decode error fails the whole batch, but an element for which index_from_element gives
// nothing is just left out, so the result can be shorter than the input. The clock is read once,
// so all entries of a batch share one time.
Result<std::vector<cache::EmailIndex>> entries_from_items(std::string_view items,
                                                          const std::string& folder,
                                                          const std::string& user) {
  auto parsed = parse_json(items);
  if (!parsed) return std::move(parsed).take_error();
  auto elements = decode_elements(*parsed);
  if (!elements) return std::move(elements).take_error();
  std::vector<cache::EmailIndex> out;
  const std::int64_t now = host::now_ms();
  for (const Element& el : *elements) {
    if (auto e = cache::index_from_element(el, folder, user, now)) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace

// emplace destroys a cache that is already there, so a second call drops its entries even for the
// same user.
bool cacheInit(In user) {
  current_cache().emplace(user);
  return true;
}

bool cacheLoadFromJson(In json) {
  // Copied before the load because the cache that owns the name is replaced below; with no cache
  // yet, the name is empty and the load creates the cache.
  const std::string user = current_cache() ? current_cache()->username() : std::string();
  auto loaded = CacheStore::from_export(json, user);
  if (!loaded) {
    log_failure("cacheLoadFromJson", loaded.error(), json);
    return false;
  }
  // Assigned only once the export was read in full, so a failed load leaves the present cache as
  // it was.
  current_cache() = std::move(*loaded);
  return true;
}

Text cacheExportJson() {
  // With no cache, a temporary empty store answers, so the caller gets an export of the usual
  // shape.
  if (!current_cache()) return CacheStore("").export_json();
  return current_cache()->export_json();
}

// Empties the cache but keeps it in place, whereas cacheShutdown removes it, after which
// cacheEmails and the other writers that need one return false.
void cacheClearAll() {
  if (current_cache()) current_cache()->clear_all();
}

void cacheShutdown() {
  current_cache().reset();
}

bool cacheIsDirty() {
  return current_cache() && current_cache()->dirty();
}

void cacheClearDirty() {
  if (current_cache()) current_cache()->clear_dirty();
}

bool cacheClearFolder(In folder) {
  return current_cache() && current_cache()->clear_folder(folder);
}

bool cacheEmails(In folder, In emails) {
  if (!current_cache()) return false;
  auto entries = cache::read_entry_list(emails, folder, current_cache()->username());
  if (!entries) {
    log_failure("cacheEmails", entries.error(), emails);
    return false;
  }
  const std::int64_t now = host::now_ms();
  for (cache::EmailIndex& e : *entries) {
    // A time of 0 counts as not set and becomes the present time; an entry that brings its own
    // keeps it.
    if (e.cached_at == 0) e.cached_at = now;
  }
  current_cache()->store(folder, std::move(*entries));
  return true;
}

int cacheIndexAndStore(In items, In folder, In user) {
  // Unlike cacheEmails, this creates a missing cache, and it stays even if the items then fail to
  // parse. An existing cache keeps its own user; the argument then goes only into the entries.
  if (!current_cache()) current_cache().emplace(user);
  auto entries = entries_from_items(items, folder, user);
  if (!entries) {
    log_failure("cacheIndexAndStore", entries.error(), items);
    return 0;
  }
  // Counted before the move empties the vector. Items left out by entries_from_items are not
  // included.
  const int stored = static_cast<int>(entries->size());
  current_cache()->store(folder, std::move(*entries));
  return stored;
}

Text cacheGetEmails(In folder) {
  std::string out = "[";
  if (current_cache()) {
    for (const cache::EmailIndex* e : current_cache()->emails(folder)) {
      // The opening bracket makes the size 1, so the first entry gets no comma and each later one
      // does.
      if (out.size() > 1) out += ',';
      cache::append_index_json(out, *e);
    }
  }
  out += ']';
  return out;
}

int cacheGetEmailCount(In folder) {
  return current_cache() ? static_cast<int>(current_cache()->count(folder)) : 0;
}

bool cacheUpdateFlags(In folder, In uid, In flags) {
  if (!current_cache()) return false;
  auto list = flag_list(flags);
  if (!list) return false;
  return current_cache()->update_flags(folder, uid, std::move(*list));
}

bool cacheRemoveEmail(In folder, In uid) {
  return current_cache() && current_cache()->remove(folder, uid);
}

Text cacheGetFolderMeta(In folder) {
  // The text "null" is valid JSON, and stands both for no cache and for a folder without metadata.
  if (!current_cache()) return "null";
  const Json* meta = current_cache()->meta(folder);
  return meta ? dump(*meta) : "null";
}

bool cacheSetFolderMeta(In folder, In meta) {
  if (!current_cache()) return false;
  auto parsed = parse_json(meta);
  if (!parsed) return false;
  auto m = cache::folder_meta_from(*parsed);
  if (!m) return false;
  // Reached only when the text parsed and folder_meta_from accepted it, so bad input leaves the
  // stored metadata alone.
  current_cache()->set_meta(folder, std::move(*m));
  return true;
}

Text cacheSearch(In options) {
  static const std::string kEmpty = "{\"results\":[],\"total\":0}";
  // The options are checked before the cache, so a malformed request is logged even when no cache
  // exists. Each failure answers kEmpty, which lets the caller read results and total without a
  // special case.
  auto parsed = parse_json(options);
  if (!parsed) {
    log_failure("cacheSearch", parsed.error(), options);
    return kEmpty;
  }
  auto o = cache::search_options_from(*parsed);
  if (!o) {
    log_failure("cacheSearch", o.error(), options);
    return kEmpty;
  }
  if (!current_cache()) return kEmpty;
  return cache::search(*current_cache(), *o);
}

Text cacheGetAllLabels(In folder) {
  Json list = Json::array();
  if (current_cache()) {
    for (auto& l : current_cache()->labels(folder)) list.push_back(std::move(l));
  }
  return dump(list);
}

Text cacheGetStats() {
  if (!current_cache()) return dump(CacheStore("").stats());
  return dump(current_cache()->stats());
}

bool cacheEnrichSearchContent(In folder, In uid, In body, In attachments) {
  if (!current_cache()) return false;
  // nullopt passes no extension list at all, which differs from the possibly empty list that
  // cacheEnrichAttachments hands over.
  return current_cache()->enrich(folder, uid, {body, attachments, std::nullopt});
}

bool cacheEnrichAttachments(In folder, In uid, In body, In attachments, In extensions) {
  if (!current_cache()) return false;
  auto list = flag_list(extensions);
  if (!list) return false;
  std::vector<std::string> exts;
  for (const auto& e : *list) {
    std::string n = cache::normalize_extension(e);
    // Extensions that normalize to nothing are dropped, so exts may end up empty and is still
    // passed on as a list.
    if (!n.empty()) exts.push_back(std::move(n));
  }
  return current_cache()->enrich(folder, uid, {body, attachments, std::move(exts)});
}

// Works without the current cache and stores nothing. Input that fails to parse or decode gives an
// error answer, while a decoded element that yields no entry gives "null".
Text createEmailIndex(In item, In folder, In user) {
  auto parsed = parse_json(item);
  if (!parsed) return error_answer(parsed.error(), item);
  auto element = decode_element(*parsed);
  if (!element) return error_answer(element.error(), item);
  auto e = cache::index_from_element(*element, folder, user, host::now_ms());
  if (!e) return "null";
  std::string out;
  cache::append_index_json(out, *e);
  return out;
}

// Skipped elements leave no gap or null in the array, so positions in the answer need not match
// those in the input.
Text createEmailIndexBatch(In items, In folder, In user) {
  auto entries = entries_from_items(items, folder, user);
  if (!entries) return error_answer(entries.error(), items);
  std::string out = "[";
  for (const cache::EmailIndex& e : *entries) {
    if (out.size() > 1) out += ',';
    cache::append_index_json(out, e);
  }
  out += ']';
  return out;
}

}  // namespace zelvo::engine::exports
