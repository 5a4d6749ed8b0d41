/*
 * Tests how the hub brings events to the listeners of each window's page by running scripts there.
 * A page starts, loads and registers its listeners; an event that no listener in a window takes
 * may be kept for that window until deliver_pending hands it over. A recorder stands in for the
 * windows and collects the scripts, so the tests can see which window got which callback and in
 * what order.
 */
#include "host/event_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelvo::host {
namespace {

// Records every script the hub runs, by window.
struct Recorder {
  // Declared before the hub, so it exists before the hub's callback can write to it. The callback
  // holds the address of this object, so a Recorder must not be copied or moved.
  std::vector<std::pair<std::string, std::string>> runs;
  host::EventHub hub{
      [this](const std::string& w, const std::string& s) { runs.emplace_back(w, s); }};

  // Counts the scripts run in one window that contain the text; each comparison adds 0 or 1.
  size_t count(const std::string& window, const std::string& needle) const {
    size_t n = 0;
    for (const auto& [w, s] : runs) n += (w == window && s.find(needle) != std::string::npos);
    return n;
  }
};

host::EventTarget any() {
  return EventTarget{true, ""};
}
host::EventTarget label(const std::string& l) {
  return EventTarget{false, l};
}

TEST(EventHub, DeliversToMatchingListenersOnly) {
  Recorder r;
  r.hub.page_started("main");
  r.hub.page_started("notify_center");
  r.hub.page_loaded("main");
  r.hub.page_loaded("notify_center");
  // Two numbers are in play: 11 is the callback the page chose, while the returned id is the hub's
  // own and appears inside the event.
  uint64_t a = r.hub.listen("main", "imap_event", any(), 11);
  r.hub.listen("notify_center", "imap_event", any(), 22);
  r.hub.listen("main", "ostrane://close-requested", label("main"), 33);

  // Without a target label the event goes to both windows. The payload is JSON text placed in the
  // script as it is, which is why a string brings its own quotes.
  r.hub.emit({"imap_event", std::nullopt, "\"x\""});
  EXPECT_EQ(r.count("main", "runCallback(11, {event: \"imap_event\", id: " + std::to_string(a) +
                                ", payload: \"x\"})"),
            1u);
  EXPECT_EQ(r.count("notify_center", "runCallback(22,"), 1u);

  // Sent to one label: only that window's Any listeners and listeners naming the label.
  r.runs.clear();
  r.hub.emit({"imap_event", std::string("notify_center"), "1"});
  EXPECT_EQ(r.count("main", "runCallback(11,"), 0u);
  EXPECT_EQ(r.count("notify_center", "runCallback(22,"), 1u);
  EXPECT_TRUE(r.hub.has_listener("main", "ostrane://close-requested", "main"));
  // Same event name, but registered from the other window, so this window has no listener for it.
  EXPECT_FALSE(r.hub.has_listener("notify_center", "ostrane://close-requested", "notify_center"));

  r.runs.clear();
  r.hub.unlisten("main", "imap_event", a);
  r.hub.emit({"imap_event", std::nullopt, "2"});
  // Removing the listener by window, event and id leaves the other window's listener for the same
  // event in place.
  EXPECT_EQ(r.count("main", "runCallback(11,"), 0u);
  EXPECT_EQ(r.count("notify_center", "runCallback(22,"), 1u);
}

TEST(EventHub, KeepsEventsUntilTheNewPageListens) {
  Recorder r;
  r.hub.page_started("notify_center");
  // Sent while the window's page is still loading: nobody listens yet.
  r.hub.emit({"notify_center_push", std::nullopt, "{\"id\":\"n1\"}"});
  r.hub.emit({"notify_center_push", std::nullopt, "{\"id\":\"n2\"}"});
  r.hub.emit({"other", std::nullopt, "null"});
  EXPECT_TRUE(r.runs.empty());
  r.hub.page_started("notify_center");  // the first page starts: what was sent is kept
  r.hub.page_loaded("notify_center");

  uint64_t id = r.hub.listen("notify_center", "notify_center_push", any(), 5);
  EXPECT_TRUE(r.runs.empty());  // handed over once the page knows the listener
  r.hub.deliver_pending("notify_center", id);
  // Both kept events arrive in the order they were sent, n1 before n2.
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_NE(r.runs[0].second.find("n1"), std::string::npos);
  EXPECT_NE(r.runs[1].second.find("n2"), std::string::npos);

  // Delivered once only; the event nobody took stays for a listener of its own name.
  r.hub.deliver_pending("notify_center", id);
  EXPECT_EQ(r.runs.size(), 2u);
  uint64_t other = r.hub.listen("notify_center", "other", any(), 6);
  r.hub.deliver_pending("notify_center", other);
  EXPECT_EQ(r.count("notify_center", "runCallback(6,"), 1u);
}

TEST(EventHub, ANewPageDropsListenersAndWhatWasKeptForTheOldOne) {
  Recorder r;
  r.hub.page_started("main");
  r.hub.page_loaded("main");
  r.hub.listen("main", "a", any(), 1);
  r.hub.emit({"b", std::nullopt, "null"});  // kept: the loaded page is still settling
  // This page had already loaded, so a further start means a new page: the listener for "a" and
  // the kept "b" both go. In the test above the second start came before any load, and there the
  // events were kept.
  r.hub.page_started("main");
  r.hub.page_loaded("main");
  r.hub.emit({"a", std::nullopt, "null"});
  EXPECT_TRUE(r.runs.empty());
  uint64_t b = r.hub.listen("main", "b", any(), 2);
  r.hub.deliver_pending("main", b);
  EXPECT_EQ(r.count("main", "runCallback(2,"), 0u);
}

TEST(EventHub, KeepsAtMostTheNewestEventsPerWindow) {
  Recorder r;
  r.hub.page_started("main");
  // Sends six more than the limit, with payloads counted from 0. The oldest six, 0 to 5, are
  // pushed out, so the first one delivered is 6; the closing brace in the search text keeps 60 and
  // the like from matching.
  for (size_t i = 0; i < host::EventHub::kMaxPending + 6; ++i)
    r.hub.emit({"e", std::nullopt, std::to_string(i)});
  uint64_t id = r.hub.listen("main", "e", any(), 9);
  r.hub.deliver_pending("main", id);
  ASSERT_EQ(r.runs.size(), host::EventHub::kMaxPending);
  EXPECT_NE(r.runs.front().second.find("payload: 6}"), std::string::npos);
  r.hub.window_closed("main");
  r.hub.emit({"e", std::nullopt, "1"});
  // A closed window has lost its listener, so the count stays where it was.
  EXPECT_EQ(r.runs.size(), host::EventHub::kMaxPending);
}

TEST(EventTarget, ReadsThePagesTargets) {
  EXPECT_TRUE(host::EventTarget::from_json({{"kind", "Any"}})->any);
  auto t = host::EventTarget::from_json({{"kind", "Window"}, {"label", "main"}});
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t->any);
  EXPECT_EQ(t->label, "main");
  // A target with a label may be of kind "AnyLabel" as well as "Window". A missing label, an
  // unknown kind and a bare string instead of an object are errors, not a silent "Any".
  EXPECT_TRUE(host::EventTarget::from_json({{"kind", "AnyLabel"}, {"label", "x"}}).ok());
  EXPECT_FALSE(host::EventTarget::from_json({{"kind", "Window"}}).ok());
  EXPECT_FALSE(host::EventTarget::from_json({{"kind", "Nope"}}).ok());
  EXPECT_FALSE(host::EventTarget::from_json("Any").ok());
}

}  // namespace
}  // namespace zelvo::host
