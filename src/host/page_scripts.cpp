/*
 * Makes the JavaScript the host runs in a page: two start scripts, and one-line calls built for an
 * answer or an event. In the page, invoke stores a promise under a new id and posts token, life
 * and id; the text from reply_delivery_script brings life and id back to settle, which finds the
 * promise. Events run through event_delivery_script to a callback stored by transformCallback. The
 * link script uses the bridge's invoke, looked up at click time.
 */
#include "host/page_scripts.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zelvo::host {

namespace {

// bridge_script replaces the three @ marks with JSON string literals, quotes included, so they
// stand unquoted here. Ids restart at 1 on each load, so only `life` tells call 1 of this load
// from call 1 of the last. settle deletes the pending entry before it fetches a large answer, so a
// repeated settle for that id is ignored. A listener's handler is recorded only after its listen
// call resolves; unregisterListener does nothing before that.
constexpr std::string_view kBridge = R"JS((function () {
  if (window.__OSTRANE_INTERNALS__) return;
  const token = @TOKEN@;
  const label = @LABEL@;
  const channel = window.webkit.messageHandlers[@CHANNEL@];
  const post = channel.postMessage.bind(channel);
  const callbacks = new Map();
  const listeners = new Map();
  // Answers come back as a call of settle with this load's life and the call's id, so that an
  // answer meant for an earlier load of the page never settles a call of this one.
  const life = Array.from(window.crypto.getRandomValues(new Uint8Array(16)), (b) =>
    b.toString(16).padStart(2, '0'),
  ).join('');
  const pending = new Map();
  let lastId = 0;

  function transformCallback(callback, once) {
    const ids = new Uint32Array(1);
    do {
      window.crypto.getRandomValues(ids);
    } while (callbacks.has(ids[0]));
    callbacks.set(ids[0], { callback, once: !!once });
    return ids[0];
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === 'function') entry.callback(data);
  }

  function settle(forLife, id, answer) {
    if (forLife !== life) return;
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (typeof answer.at === 'string') {
      // A large answer waits, once, at an address of the app's own origin: the {ok, value} text,
      // or a text value as it is.
      const whole = (r) =>
        answer.text ? r.text().then((value) => ({ ok: true, value })) : r.json();
      fetch(answer.at, { cache: 'no-store' })
        .then((r) => (r.ok ? whole(r) : Promise.reject(new Error('the answer was not kept'))))
        .then(
          (whole) => finish(entry, whole),
          (error) => entry.reject(String((error && error.message) || error)),
        );
      return;
    }
    finish(entry, answer);
  }

  function finish(entry, answer) {
    if (answer.ok) entry.resolve(answer.value);
    else entry.reject(answer.error);
  }

  function invoke(cmd, args, options) {
    const payload = args === undefined || args === null ? {} : args;
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, { resolve, reject });
      try {
        post({ token, life, id, cmd: String(cmd), payload });
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    }).then((value) => {
      if (cmd === 'plugin:event|listen') {
        if (!listeners.has(payload.event)) listeners.set(payload.event, new Map());
        listeners.get(payload.event).set(value, payload.handler);
      }
      return value;
    });
  }

  function unregisterListener(event, eventId) {
    const byId = listeners.get(event);
    if (!byId || !byId.has(eventId)) return;
    callbacks.delete(byId.get(eventId));
    byId.delete(eventId);
  }

  const metadata = Object.freeze({
    currentWindow: Object.freeze({ label }),
    currentWebview: Object.freeze({ windowLabel: label, label }),
  });
  Object.defineProperty(window, '__OSTRANE_INTERNALS__', {
    value: Object.freeze({ invoke, transformCallback, runCallback, settle, metadata }),
  });
  Object.defineProperty(window, '__OSTRANE_EVENT_PLUGIN_INTERNALS__', {
    value: Object.freeze({ unregisterListener }),
  });
})();
)JS";

// Listening on window in the bubble phase lets the page's own handlers run first, so their
// preventDefault is seen here. composedPath finds the anchor also when the click lands on an
// element inside it. A plain click on a link without _blank returns early and navigates as usual;
// the same click with Ctrl goes to the opener.
constexpr std::string_view kLinkClick = R"JS((function () {
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [];
    const anchor = path.find((n) => n && n.nodeName && n.nodeName.toUpperCase() === 'A');
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch (_) {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    const internals = window.__OSTRANE_INTERNALS__;
    if (internals) internals.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
)JS";

// Replaces the first match only. `what` must occur in `text`: otherwise find gives npos and
// std::string::replace throws std::out_of_range.
void replace(std::string& text, std::string_view what, std::string_view with) {
  size_t at = text.find(what);
  text.replace(at, what.size(), with);
}

}  // namespace

// dump() adds quotes and escapes, so the label main becomes "main" in the script; it throws on
// invalid UTF-8.
std::string bridge_script(std::string_view label, std::string_view token) {
  std::string s(kBridge);
  replace(s, "@TOKEN@", nlohmann::json(std::string(token)).dump());
  replace(s, "@LABEL@", nlohmann::json(std::string(label)).dump());
  replace(s, "@CHANNEL@", nlohmann::json(std::string(kInvokeChannel)).dump());
  return s;
}

std::string link_click_script() {
  return std::string(kLinkClick);
}

// payload_json goes in as it is and must already be valid JSON, while the event name is quoted
// here, with invalid UTF-8 replaced instead of thrown on. Handler 7, event tick, id 3 and payload
// 5 give runCallback(7, {event: "tick", id: 3, payload: 5}).
std::string event_delivery_script(uint32_t handler, std::string_view event, uint64_t event_id,
                                  std::string_view payload_json) {
  return fmt::format(
      "window.__OSTRANE_INTERNALS__ && window.__OSTRANE_INTERNALS__.runCallback({}, "
      "{{event: {}, id: {}, payload: {}}});",
      handler,
      nlohmann::json(std::string(event))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      event_id, payload_json);
}

// Neither life nor answer_json is escaped: life must hold no quote or backslash, as with the
// bridge's 32 hex digits, and answer_json must be a complete JSON value.
std::string reply_delivery_script(std::string_view life, uint64_t id,
                                  std::string_view answer_json) {
  return fmt::format(
      "window.__OSTRANE_INTERNALS__ && window.__OSTRANE_INTERNALS__.settle(\"{}\", {}, {});", life,
      id, answer_json);
}

}  // namespace zelvo::host
