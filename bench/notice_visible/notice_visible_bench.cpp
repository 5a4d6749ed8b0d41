// From the main window's `notify_center_push` call to the notice painted in the notification
// window, in the program (its test build carrying the web client, driven through its control
// channel). Painted is the first moment after the frame that shows the notice: a frame callback
// after the notice appeared, then the next task. Each push comes to a window that the previous
// clear hid, as when a notice arrives after the list emptied.
//
//   notice_visible_bench <program> <runs>
//
// Prints notice_first_visible_ms (the run's first push, which creates the window; found by polling
// the page, so it is a few milliseconds coarse), notice_visible_ms (median of <runs> pushes to the
// existing window) and notice_visible_ratio (that median over the median of the same pushes to the
// same window after its view was unmounted and a listener that only writes the title put in its
// place).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/app_driver.h"
#include "support/peers.h"

using nlohmann::json;
using std::chrono::milliseconds;
using zelvo::test::AppOptions;
using zelvo::test::AppUnderTest;

namespace {

constexpr milliseconds kWait{20000};

// In a page: calls `mark(title)` at the first task after the frame that follows now.
const char* kMarkScript = R"(
window.__seen = window.__seen || {};
window.__markPainted = (title) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { window.__seen[title] = performance.timeOrigin + performance.now(); };
  channel.port2.postMessage(0);
});
)";

// The view's notices, observed as they are added.
const std::string kObserveView = std::string(kMarkScript) + R"(
new MutationObserver((records) => {
  for (const r of records) for (const n of r.addedNodes) {
    const title = n.querySelector && n.querySelector('.notify-title');
    if (title) window.__markPainted(title.textContent);
  }
}).observe(document.body, { childList: true, subtree: true });
return null;)";

// The view unmounted; in its place a listener that only writes the title.
const std::string kBareListener = std::string(kMarkScript) + R"(
document.querySelector('#app').__vue_app__.unmount();
const internals = window.__OSTRANE_INTERNALS__;
const handler = internals.transformCallback((e) => {
  const item = typeof e.payload === 'string' ? JSON.parse(e.payload) : e.payload;
  document.title = item.title;
  document.body.textContent = item.title;
  window.__markPainted(item.title);
});
await internals.invoke('plugin:event|listen',
                       { event: 'notify_center_push', target: { kind: 'Any' }, handler });
return null;)";

json item(const std::string& title) {
  return {{"id", title},
          {"kind", "mail"},
          {"title", title},
          {"body", "Body"},
          {"meta", "ZQK · INBOX"},
          {"persistent", false},
          {"auto_dismiss_ms", 600000},
          {"actions", json::array()}};
}

// The main page's clock when it calls the push.
double push(AppUnderTest& app, const std::string& title) {
  return app
      .eval("main",
            "const t = performance.timeOrigin + performance.now();"
            "await window.__OSTRANE_INTERNALS__.invoke('notify_center_push', " +
                json({{"item", item(title)}}).dump() + "); return t;")
      .get<double>();
}

bool until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

double seen(AppUnderTest& app, const std::string& title) {
  const std::string js = "return window.__seen && window.__seen[" + json(title).dump() + "] || 0";
  double at = 0;
  if (!until([&] {
        json r = app.request({{"op", "eval"}, {"window", "notify_center"}, {"js", js}});
        at = r.value("ok", false) ? r["value"].get<double>() : 0;
        return at > 0;
      })) {
    std::fprintf(stderr, "notice %s never painted\n", title.c_str());
    std::exit(1);
  }
  return at;
}

// Empties the window (the view clears its list and hides; the bare page is hidden) and waits
// until it is hidden.
void empty_window(AppUnderTest& app, const char* command) {
  app.eval("notify_center", std::string("await window.__OSTRANE_INTERNALS__.invoke('") + command +
                                "'); return null;");
  until([&] { return app.window("notify_center")["visible"] == false; });
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> measure(AppUnderTest& app, const std::string& phase, int runs,
                            const char* empty_command) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const std::string title = phase + "-" + std::to_string(i);
    double pushed = push(app, title);
    times.push_back(seen(app, title) - pushed);
    empty_window(app, empty_command);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: notice_visible_bench <program> [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  AppOptions options;
  options.program = argv[1];
  options.env = {
      {"DBUS_SESSION_BUS_ADDRESS", zelvo::test::peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
  AppUnderTest app(options);
  if (!app.wait_true("main", "return document.querySelector('#app > *') !== null", kWait)) {
    std::fprintf(stderr, "the main page did not mount\n%s", app.stderr_text().c_str());
    return 1;
  }

  // The first push creates the window; its page is polled for the notice.
  double pushed = push(app, "first");
  const char* find_first =
      "const t = [...document.querySelectorAll('.notify-title')].some((e) => e.textContent === "
      "'first'); if (!t) return 0; await new Promise(requestAnimationFrame);"
      "return performance.timeOrigin + performance.now();";
  double first = 0;
  until([&] {
    json r = app.request({{"op", "eval"}, {"window", "notify_center"}, {"js", find_first}});
    first = r.value("ok", false) ? r["value"].get<double>() : 0;
    return first > 0;
  });
  if (first == 0) {
    std::fprintf(stderr, "the first notice never showed\n%s", app.stderr_text().c_str());
    return 1;
  }
  std::printf("notice_first_visible_ms: %.1f\n", first - pushed);
  empty_window(app, "notify_center_clear");

  app.eval("notify_center", kObserveView);
  std::vector<double> view = measure(app, "view", runs, "notify_center_clear");
  app.eval("notify_center", kBareListener);
  std::vector<double> bare = measure(app, "bare", runs, "notify_center_hide");

  double view_ms = median(view), bare_ms = median(bare);
  std::printf("notice_visible_ms: %.1f\n", view_ms);
  std::printf("notice_visible_ratio: %.2f\n", bare_ms > 0 ? view_ms / bare_ms : 0.0);
  std::printf("notice_bare_visible_ms: %.1f\n", bare_ms);
  return 0;
}
