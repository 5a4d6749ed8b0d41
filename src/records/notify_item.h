// A notification that the main page hands over for the notification-center window.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "records/json_reader.h"

namespace zelvo::records {

// 13 fields in declared order; the native side checks their types and passes them on.
struct NotifyItem {
  std::string id;
  std::string kind;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> meta;
  std::optional<std::string> avatar_id;
  bool persistent = false;
  std::optional<uint64_t> auto_dismiss_ms;
  std::vector<std::string> actions;
  std::optional<std::string> route;
  std::optional<std::string> join_url;
  std::optional<int64_t> starts_at;  // milliseconds since the epoch, passed through
  std::optional<std::string> accent;

  bool operator==(const NotifyItem&) const = default;
};

// The item argument of notify_center_push; errors carry no position.
Result<NotifyItem> notify_item_from_value(const nlohmann::json& value);
// The event payload: compact text, all 13 keys in declared order, null for a missing optional.
std::string notify_item_to_json(const NotifyItem& item);

ReadStatus read_value(Deserializer& d, NotifyItem& out);

}  // namespace zelvo::records
