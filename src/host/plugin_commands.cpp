/*
 * Runs the plugin commands that a page calls. run_plugin_command finds the handler by key and
 * passes it a PluginCall, which reads and checks the JSON arguments and holds the reply. A handler
 * rejects at the first bad argument, before it acts on the host, and otherwise settles the reply
 * with the outcome, null where there is nothing to return. opener_open_url settles it later, from
 * its own thread.
 */
#include "host/plugin_commands.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <functional>
#include <map>
#include <thread>

#include "host/host.h"
#include "host/main_thread.h"

namespace zelvo::host {

namespace {

// Lives only while the handler runs: all members but reply are references to the caller's values.
// Work that outlasts the handler must copy what it needs, as event_listen and opener_open_url do.
struct PluginCall {
  Host& host;
  const std::string& window;
  const std::string& key;
  const nlohmann::json& args;
  std::shared_ptr<PageReply> reply;

  // plugin:window|hide gives hide. Without a bar, find gives npos, npos + 1 is 0, and the whole
  // key comes back.
  std::string command() const { return key.substr(key.find('|') + 1); }

  // The argument `name`, or the argument error in the host's words.
  Result<nlohmann::json> arg(const char* name) const {
    // Null counts as missing, and so does any argument when args is not an object.
    if (!args.is_object() || !args.contains(name) || args[name].is_null())
      return err(
          fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                      name, command(), command(), name));
    return args[name];
  }
  Result<std::string> text(const char* name) const {
    ZELVO_ASSIGN_OR_RETURN(nlohmann::json v, arg(name));
    if (!v.is_string())
      return err(
          fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected a string",
                      name, command(), v.type_name()));
    return v.get<std::string>();
  }
  template <class T>
  Result<T> number(const char* name) const {
    ZELVO_ASSIGN_OR_RETURN(nlohmann::json v, arg(name));
    // A whole number from 0 up may be stored as signed or unsigned, so both are accepted; -1, 2.5
    // and 2.0 are refused.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
      return err(fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}",
                             name, command(), v.type_name(), "a non-negative integer"));
    return v.get<T>();
  }
  Result<EventTarget> target(const char* name) const {
    ZELVO_ASSIGN_OR_RETURN(nlohmann::json v, arg(name));
    auto t = EventTarget::from_json(v);
    if (!t.ok())
      return err(fmt::format("invalid args `{}` for command `{}`: {}", name, command(), t.error()));
    return t;
  }

  void answer(const Status& s) const {
    if (s.ok()) return reply->resolve(nullptr);
    reply->reject(s.error());
  }
};

// Event names are letters, digits and "-/:_".
Status check_event_name(const std::string& event) {
  if (event.empty()) return err("Event name must not be empty");
  for (char c : event) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
          c == '_'))
      return err("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return {};
}

// This macro and ARG_OR_REJECT leave the handler with a rejected reply, so they need a void
// function with the PluginCall named c. ARG_OR_REJECT expands to several statements and must stand
// inside braces; the line number in its variable's name lets one scope use it repeatedly.
#define REJECT_IF_ERROR(expr)                                   \
  do {                                                          \
    auto status_ = (expr);                                      \
    if (!status_.ok()) return c.reply->reject(status_.error()); \
  } while (0)

// `lhs` may be a declaration (`auto x`) and so cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ARG_OR_REJECT(lhs, expr)                                  \
  auto ZELVO_CONCAT(arg_, __LINE__) = (expr);                     \
  if (!ZELVO_CONCAT(arg_, __LINE__).ok())                         \
    return c.reply->reject(ZELVO_CONCAT(arg_, __LINE__).error()); \
  lhs = std::move(ZELVO_CONCAT(arg_, __LINE__)).value()
// NOLINTEND(bugprone-macro-parentheses)

void event_listen(const PluginCall& c) {
  ARG_OR_REJECT(std::string event, c.text("event"));
  REJECT_IF_ERROR(check_event_name(event));
  ARG_OR_REJECT(EventTarget target, c.target("target"));
  ARG_OR_REJECT(uint32_t handler, c.number<uint32_t>("handler"));
  uint64_t id = c.host.events().listen(c.window, event, target, handler);
  c.reply->resolve(id);
  // Events kept for this page go to the new listener once its id is known to the page.
  Host* host = &c.host;
  // post_to_main queues even on the main thread, so a listen call handled there returns before the
  // delivery runs. The window name is copied because c's references may be gone by then; the Host
  // must still be alive.
  post_to_main([host, window = c.window, id] { host->events().deliver_pending(window, id); });
}

void event_unlisten(const PluginCall& c) {
  ARG_OR_REJECT(std::string event, c.text("event"));
  ARG_OR_REJECT(uint64_t id, c.number<uint64_t>("eventId"));
  c.host.events().unlisten(c.window, event, id);
  c.reply->resolve(nullptr);
}

void event_emit(const PluginCall& c) {
  ARG_OR_REJECT(std::string event, c.text("event"));
  REJECT_IF_ERROR(check_event_name(event));
  // A missing payload is sent as null, not refused, so c.arg would not do here.
  nlohmann::json payload =
      c.args.is_object() && c.args.contains("payload") ? c.args["payload"] : nlohmann::json();
  c.host.emit(event, payload);
  c.reply->resolve(nullptr);
}

void event_emit_to(const PluginCall& c) {
  ARG_OR_REJECT(EventTarget target, c.target("target"));
  ARG_OR_REJECT(std::string event, c.text("event"));
  REJECT_IF_ERROR(check_event_name(event));
  nlohmann::json payload =
      c.args.is_object() && c.args.contains("payload") ? c.args["payload"] : nlohmann::json();
  // An `any` target takes the same path as event_emit.
  if (target.any) {
    c.host.emit(event, payload);
  } else {
    c.host.emit_to(target.label, event, payload);
  }
  c.reply->resolve(nullptr);
}

// Without a label the calling window is hidden; {"label":"notify_center"} names another one;
// {"label":null} is rejected as missing, because contains finds the key and arg refuses null.
void window_hide(const PluginCall& c) {
  std::string label = c.window;
  if (c.args.is_object() && c.args.contains("label")) {
    ARG_OR_REJECT(label, c.text("label"));
  }
  Window* w = c.host.window(label);
  if (!w) return c.reply->reject("window not found");
  w->hide();
  c.reply->resolve(nullptr);
}

void autostart_is_enabled(const PluginCall& c) {
  auto enabled = c.host.autostart().is_enabled();
  if (!enabled.ok()) return c.reply->reject(enabled.error());
  c.reply->resolve(*enabled);
}

void autostart_enable(const PluginCall& c) {
  c.answer(c.host.autostart().enable());
}

void autostart_disable(const PluginCall& c) {
  c.answer(c.host.autostart().disable());
}

void opener_open_url(const PluginCall& c) {
  ARG_OR_REJECT(std::string url, c.text("url"));
  // Checked before the thread starts, so a refused URL is never handed to the desktop.
  REJECT_IF_ERROR(host::check_opener_url(c.host.context().permissions, url));
  // Finding and starting the desktop's handler can take a while: not on the main thread.
  std::thread([url, reply = c.reply] {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "cannot open url";
      if (error) g_error_free(error);
      return reply->reject(message);
    }
    reply->resolve(nullptr);
  }).detach();
}

using PluginHandler = void (*)(const PluginCall&);

// Built on the first call and then shared. A key can be granted in the permissions and still have
// no row here, such as plugin:window|title; run_plugin_command then rejects it as not found.
const std::map<std::string, PluginHandler, std::less<>>& handlers() {
  static const std::map<std::string, PluginHandler, std::less<>> table = {
      {"plugin:event|listen", event_listen},
      {"plugin:event|unlisten", event_unlisten},
      {"plugin:event|emit", event_emit},
      {"plugin:event|emit_to", event_emit_to},
      {"plugin:window|hide", window_hide},
      {"plugin:autostart|is_enabled", autostart_is_enabled},
      {"plugin:autostart|enable", autostart_enable},
      {"plugin:autostart|disable", autostart_disable},
      {"plugin:opener|open_url", opener_open_url},
  };
  return table;
}

}  // namespace

void run_plugin_command(Host& host, const std::string& window, const std::string& key,
                        const nlohmann::json& args, std::shared_ptr<PageReply> reply) {
  auto it = handlers().find(key);
  if (it == handlers().end()) return reply->reject(fmt::format("Command {} not found", key));
  // reply is moved only once a handler is found, so the not-found path above can still use it. The
  // temporary PluginCall lives until the handler returns.
  it->second(PluginCall{host, window, key, args, std::move(reply)});
}

}  // namespace zelvo::host
