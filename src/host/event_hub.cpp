/*
 * Routes events to the listeners that pages have registered, by handing delivery scripts to a
 * callback. Each window has its own listeners, a queue of undelivered events and the time its page
 * loaded. While a page is settling, events that found no listener are queued, and a listener
 * registered late can collect them.
 */
#include "host/event_hub.h"

#include <algorithm>

#include "host/page_scripts.h"

namespace zelvo::host {

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
    return err("invalid event target");
  const std::string kind = value["kind"].get<std::string>();
  if (kind == "Any") return EventTarget{true, ""};
  // These four kinds are treated alike: only the label is kept.
  if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
    if (!value.contains("label") || !value["label"].is_string())
      return err("invalid event target: missing label");
    return EventTarget{false, value["label"].get<std::string>()};
  }
  return err("invalid event target kind: " + kind);
}

// Ids come from one counter for all windows. Registering delivers nothing by itself; queued events
// arrive through deliver_pending with the id returned here.
uint64_t EventHub::listen(const std::string& window, std::string event, EventTarget target,
                          uint32_t handler) {
  uint64_t id = next_id_++;
  pages_[window].listeners.push_back(Listener{id, std::move(event), std::move(target), handler});
  return id;
}

void EventHub::deliver_pending(const std::string& window, uint64_t id) {
  auto page = pages_.find(window);
  if (page == pages_.end()) return;
  auto& listeners = page->second.listeners;
  auto l = std::find_if(listeners.begin(), listeners.end(),
                        [&](const Listener& x) { return x.id == id; });
  if (l == listeners.end()) return;
  const Listener listener = *l;
  auto& pending = page->second.pending;
  // A page that has settled gets nothing from its first moments.
  if (!settling(page->second)) pending.clear();
  for (auto it = pending.begin(); it != pending.end();) {
    if (matches(listener, window, *it)) {
      Emission e = std::move(*it);
      // Taken off the queue before it is sent, so a queued event reaches just one late listener.
      // Events that do not match stay for others, in their order.
      it = pending.erase(it);
      send(window, listener, e);
    } else {
      ++it;
    }
  }
}

void EventHub::unlisten(const std::string& window, const std::string& event, uint64_t id) {
  auto page = pages_.find(window);
  if (page == pages_.end()) return;
  std::erase_if(page->second.listeners,
                [&](const Listener& l) { return l.id == id && l.event == event; });
}

bool EventHub::matches(const Listener& l, const std::string& window, const Emission& e) {
  if (l.event != e.event) return false;
  if (!e.label) return true;
  // For an event labelled "main", an untargeted listener matches only in window "main", while one
  // targeted at "main" matches in whichever window it was registered.
  return l.target.any ? window == *e.label : l.target.label == *e.label;
}

void EventHub::send(const std::string& window, const Listener& l, const Emission& e) {
  deliver_(window, event_delivery_script(l.handler, e.event, l.id, e.payload_json));
}

bool EventHub::settling(const Page& page) const {
  // A page that has not finished loading counts as settling, however long that takes; afterwards
  // the time limit runs.
  return !page.loaded_at || Clock::now() - *page.loaded_at < kSettleTime;
}

void EventHub::emit(const Emission& e) {
  for (auto& [window, page] : pages_) {
    // No timer empties the queue; it is cleared when the next event or late listener finds the
    // page settled.
    if (!settling(page)) page.pending.clear();
    bool delivered = false;
    // Copy: a delivery never changes the list, but keep iteration independent of it.
    const std::vector<Listener> listeners = page.listeners;
    for (const Listener& l : listeners) {
      if (!matches(l, window, e)) continue;
      send(window, l, e);
      delivered = true;
    }
    // An event labelled for another window can still be delivered here to a listener targeting
    // that label, but it is never queued here.
    bool for_this_window = !e.label || *e.label == window;
    if (!delivered && for_this_window && settling(page)) {
      // A full queue gives up its oldest event.
      if (page.pending.size() == kMaxPending) page.pending.pop_front();
      page.pending.push_back(e);
    }
  }
}

bool EventHub::has_listener(const std::string& window, const std::string& event,
                            const std::string& label) const {
  auto page = pages_.find(window);
  if (page == pages_.end()) return false;
  // Matching looks only at the event name and label, so the payload is a dummy.
  Emission probe{event, label, "null"};
  return std::any_of(page->second.listeners.begin(), page->second.listeners.end(),
                     [&](const Listener& l) { return matches(l, window, probe); });
}

void EventHub::page_started(const std::string& window) {
  Page& page = pages_[window];
  // The handlers belonged to the previous page and mean nothing to the new one.
  page.listeners.clear();
  // Events sent before the window's first page started loading are for that page; those kept
  // for a page that has gone are dropped with it.
  if (page.loaded_at) page.pending.clear();
  // Puts the window back into the settling state until page_loaded is called; this must follow the
  // test above, which reads the old value.
  page.loaded_at.reset();
}

void EventHub::page_loaded(const std::string& window) {
  pages_[window].loaded_at = Clock::now();
}

// Drops the listeners and queued events together with the load time, so a later window of the same
// name starts afresh.
void EventHub::window_closed(const std::string& window) {
  pages_.erase(window);
}

}  // namespace zelvo::host
