// The host's event layer: listeners registered by the pages, emission to every window or to one
// label, and the events kept for a page that has not yet registered its listeners.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"

namespace zelvo::host {

// The page's target of a listener: {kind: "Any"}, or a kind with a label ("AnyLabel", "Window",
// "Webview", "WebviewWindow").
struct EventTarget {
  bool any = true;
  std::string label;

  static Result<EventTarget> from_json(const nlohmann::json& value);
};

struct Emission {
  std::string event;
  std::optional<std::string> label;  // none: every window
  std::string payload_json;
};

class EventHub {
 public:
  // Runs a script in the page of a window.
  using Deliver = std::function<void(const std::string& window, const std::string& script)>;
  using Clock = std::chrono::steady_clock;

  // How long after its page loaded a window still keeps events that no listener took; what is
  // still kept then is dropped.
  static constexpr std::chrono::seconds kSettleTime{10};
  static constexpr size_t kMaxPending = 64;

  explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

  // All of these run on the main thread.
  uint64_t listen(const std::string& window, std::string event, EventTarget target,
                  uint32_t handler);
  // Hands the listener `id` of `window` the events kept for it.
  void deliver_pending(const std::string& window, uint64_t id);
  void unlisten(const std::string& window, const std::string& event, uint64_t id);
  void emit(const Emission& e);
  // Whether a listener in `window` takes `event` sent to the window `label`.
  bool has_listener(const std::string& window, const std::string& event,
                    const std::string& label) const;

  // Page life of a window: a new window or a new page starts with no listener (a page that
  // replaces a loaded one also drops the events kept for it); a loaded page keeps events for
  // kSettleTime more; a closed window is forgotten.
  void page_started(const std::string& window);
  void page_loaded(const std::string& window);
  void window_closed(const std::string& window);

 private:
  struct Listener {
    uint64_t id;
    std::string event;
    EventTarget target;
    uint32_t handler;
  };
  struct Page {
    std::vector<Listener> listeners;
    std::deque<Emission> pending;
    std::optional<Clock::time_point> loaded_at;
  };

  static bool matches(const Listener& l, const std::string& window, const Emission& e);
  void send(const std::string& window, const Listener& l, const Emission& e);
  bool settling(const Page& page) const;

  Deliver deliver_;
  std::map<std::string, Page> pages_;
  uint64_t next_id_ = 1;
};

}  // namespace zelvo::host
