/*
 * Finds cached messages by query text, filters and sort order, and writes one page of them as
 * JSON. search_options_from first turns the caller's JSON into SearchOptions and normalizes the
 * wanted extensions. search then scans the selected folders, keeps pointers to the entries that
 * matches() accepts, sorts them and cuts out the page. Matching relies on the lower-case copies
 * stored in the entries, so those must be kept in step with the texts.
 */
#include "engine/cache/cache_search.h"

#include <algorithm>

#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::cache {
namespace {

std::vector<std::string> texts(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  if (value->is_array()) {
    for (const auto& v : *value) {
      if (auto t = text_of(&v)) out.push_back(*t);
    }
  } else if (auto t = text_of(value)) {
    out.push_back(*t);
  }
  return out;
}

// Null, or a type other than number or string, gives no bound and leaves that side of the range
// open.
std::optional<std::int64_t> date_bound(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number()) return integer_of(value);
  if (value->is_string()) return utils::parse_any_date(value->get<std::string>());
  return std::nullopt;
}

bool matches(const EmailIndex& e, const SearchOptions& o, const std::string& query_lower) {
  if (o.read && e.read != *o.read) return false;
  if (o.flagged && e.flagged != *o.flagged) return false;
  if (o.has_attachment && e.has_attachment != *o.has_attachment) return false;
  // Both bounds are inclusive: a message dated exactly date_from or date_to passes.
  if (o.date_from && e.date < *o.date_from) return false;
  if (o.date_to && e.date > *o.date_to) return false;
  if (!o.labels.empty()) {
    bool any = false;
    // One shared label is enough, and the comparison is exact, including letter case.
    for (const auto& l : o.labels)
      any = any || std::find(e.labels.begin(), e.labels.end(), l) != e.labels.end();
    if (!any) return false;
  }
  if (!o.attachment_extensions.empty()) {
    bool any = false;
    for (const auto& ext : e.attachment_exts) {
      // Stored extensions are normalized here, the wanted ones already in search_options_from, so
      // both sides compare in the same form.
      const std::string n = normalize_extension(ext);
      for (const auto& want : o.attachment_extensions) any = any || n == want;
    }
    if (!any) return false;
  }
  if (query_lower.empty()) return true;
  // The query is one substring, not separate words: "blue car" must stand like that within a
  // single field.
  return e.subject_lower.find(query_lower) != std::string::npos ||
         e.from_lower.find(query_lower) != std::string::npos ||
         e.recipients_lower.find(query_lower) != std::string::npos ||
         e.body_lower.find(query_lower) != std::string::npos ||
         e.attachment_lower.find(query_lower) != std::string::npos;
}

}  // namespace

std::string normalize_extension(std::string_view ext) {
  std::string_view t = utils::trim(ext);
  while (!t.empty() && t.front() == '.') t.remove_prefix(1);
  return utils::to_lower(t);
}

Result<SearchOptions> search_options_from(const Json& v) {
  if (!v.is_object()) {
    return err("invalid type: expected search options, found " + std::string(v.type_name()));
  }
  SearchOptions o;
  o.query = text_or(member(v, "query"));
  o.folder = text_or(member(v, "folder"));
  if (const Json* f = member(v, "filters"); f && f->is_object()) {
    o.read = bool_of(member(*f, "read"));
    o.flagged = bool_of(member(*f, "flagged"));
    o.has_attachment = bool_of(member(*f, "hasAttachment"));
    o.labels = texts(member(*f, "labels"));
    for (const auto& ext : texts(member(*f, "attachmentExtensions"))) {
      o.attachment_extensions.push_back(normalize_extension(ext));
    }
    o.date_from = date_bound(member(*f, "dateFrom"));
    o.date_to = date_bound(member(*f, "dateTo"));
    // A folder given at the top level takes precedence over the one in the filters.
    if (o.folder.empty()) o.folder = text_or(member(*f, "folder"));
  }
  const std::string field = text_or(member(v, "sortField"), "date");
  if (field == "subject" || field == "from" || field == "size") o.sort_field = field;
  o.ascending = text_or(member(v, "sortOrder")) == "asc";
  // A limit of 0 is kept and gives an empty page with the full total; a negative one means no
  // limit.
  if (auto limit = integer_of(member(v, "limit")); limit && *limit >= 0) {
    o.limit = static_cast<std::size_t>(*limit);
  }
  if (auto offset = integer_of(member(v, "offset")); offset && *offset > 0) {
    o.offset = static_cast<std::size_t>(*offset);
  }
  return o;
}

std::string search(const CacheStore& store, const SearchOptions& o) {
  const std::string query_lower = utils::to_lower(o.query);
  std::vector<const EmailIndex*> hits;
  for (const auto& [name, state] : store.folders()) {
    if (!o.folder.empty() && name != o.folder) continue;
    for (const auto& [uid, e] : state.emails) {
      if (matches(e, o, query_lower)) hits.push_back(&e);
    }
  }
  const auto key_less = [&](const EmailIndex* a, const EmailIndex* b) {
    if (o.sort_field == "subject" && a->subject_lower != b->subject_lower) {
      return a->subject_lower < b->subject_lower;
    }
    if (o.sort_field == "from" && a->from_lower != b->from_lower)
      return a->from_lower < b->from_lower;
    if (o.sort_field == "size" && a->size != b->size) return a->size < b->size;
    // Ties in the chosen field are settled by date, then by id.
    if (a->date != b->date) return a->date < b->date;
    return a->id < b->id;
  };
  std::sort(hits.begin(), hits.end(), [&](const EmailIndex* a, const EmailIndex* b) {
    // Descending order swaps the arguments; negating the result would call equal entries smaller
    // than each other, which std::sort does not allow.
    return o.ascending ? key_less(a, b) : key_less(b, a);
  });
  // With 5 hits, offset 3 and limit 10, begin is 3 and end is min(5, 13) = 5, so two results
  // follow. An offset of 9 is cut to 5 and gives an empty page.
  const std::size_t begin = std::min(o.offset, hits.size());
  std::size_t end = hits.size();
  if (o.limit) end = std::min(end, begin + *o.limit);
  std::string out = "{\"results\":[";
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) out += ',';
    append_index_json(out, *hits[i]);
  }
  out += "],\"total\":";
  out += std::to_string(hits.size());
  out += '}';
  return out;
}

}  // namespace zelvo::engine::cache
