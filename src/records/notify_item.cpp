/*
 * Reads a notification from a JSON value and writes one as compact JSON text. Reading is driven by
 * the field table, while the writer names each key itself, so a new field must be added in both
 * places.
 */
#include "records/notify_item.h"

#include <array>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using K = FieldKind;
using N = NotifyItem;

// The array size is written out, so adding a field means raising 13 as well; a longer list does
// not compile.
constexpr std::array<Field<N>, 13> kFields = {
    field<&N::id>("id", K::required),
    field<&N::kind>("kind", K::required),
    field<&N::title>("title", K::required),
    field<&N::body>("body", K::optional),
    field<&N::meta>("meta", K::optional),
    field<&N::avatar_id>("avatar_id", K::optional),
    field<&N::persistent>("persistent", K::defaulted),
    field<&N::auto_dismiss_ms>("auto_dismiss_ms", K::optional),
    field<&N::actions>("actions", K::defaulted),
    field<&N::route>("route", K::optional),
    field<&N::join_url>("join_url", K::optional),
    field<&N::starts_at>("starts_at", K::optional),
    field<&N::accent>("accent", K::optional),
};

// Turns an empty optional into JSON null, which keeps its key in the output object.
template <class T>
nlohmann::ordered_json optional_value(const std::optional<T>& value) {
  if (!value) return nullptr;
  return nlohmann::ordered_json(*value);
}

}  // namespace

ReadStatus read_value(Deserializer& d, NotifyItem& out) {
  return read_record<N>(d, "NotifyItem", kFields, out);
}

Result<NotifyItem> notify_item_from_value(const nlohmann::json& value) {
  return from_json_value<NotifyItem>(value);
}

std::string notify_item_to_json(const NotifyItem& n) {
  // ordered_json keeps insertion order where plain nlohmann::json sorts its keys, so the order of
  // these assignments is the order in the text.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = n.id;
  j["kind"] = n.kind;
  j["title"] = n.title;
  j["body"] = optional_value(n.body);
  j["meta"] = optional_value(n.meta);
  j["avatar_id"] = optional_value(n.avatar_id);
  j["persistent"] = n.persistent;
  j["auto_dismiss_ms"] = optional_value(n.auto_dismiss_ms);
  j["actions"] = n.actions;
  j["route"] = optional_value(n.route);
  j["join_url"] = optional_value(n.join_url);
  j["starts_at"] = optional_value(n.starts_at);
  j["accent"] = optional_value(n.accent);
  return dump_compact(j);
}

}  // namespace zelvo::records
