/*
 * Answers JSON requests, one to a line, on the GLib main loop. The watch on the descriptor gathers
 * bytes into a buffer, cuts out complete lines and passes each JSON object to a dispatcher that
 * picks the action by "op". Replies carry the request's "id", since a script's result arrives
 * later than the replies to requests sent after it may. Page-load announcements share the same
 * descriptor and have no "id".
 */
#include "host/test_control.h"

#include <gio/gio.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <string>

#include "host/host.h"
#include "host/test_file_chooser.h"

namespace zelvo::host {

namespace {

// State of the channel between main loop callbacks. The host is held by reference, so it must
// outlive the watch; the buffer keeps the start of a line whose end has not arrived.
struct Control {
  Host& host;
  int fd;
  std::string buffer;
};

void send_line(int fd, const nlohmann::json& message) {
  // Compact output escapes newlines inside strings, so a message is exactly one line. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  size_t off = 0;
  while (off < line.size()) {
    ssize_t n = write(fd, line.data() + off, line.size() - off);
    // A write may take only part of the line, hence the loop. On failure the rest is dropped and
    // the caller is not told.
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

nlohmann::json monitor_json(const Monitor& m) {
  return {{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}, {"scale", m.scale}};
}

nlohmann::json window_json(Window* w) {
  if (!w) return {{"exists", false}};
  auto [width, height] = w->inner_size();
  auto [x, y] = w->position();
  return {{"exists", true},
          {"label", w->label()},
          {"title", w->title()},
          {"visible", w->is_visible()},
          {"focused", w->is_focused()},
          {"minimized", w->is_minimized()},
          {"always_on_top", w->always_on_top()},
          {"attention", w->attention_requested()},
          {"width", width},
          {"height", height},
          {"x", x},
          {"y", y},
          {"scale", w->scale_factor()}};
}

// What the reply needs once the script has finished, copied because the request is gone by then.
// The completion callback deletes it on success and failure alike.
struct EvalData {
  int fd;
  nlohmann::json id;
};

// The text runs as the body of an async function, so a script must use "return" to hand back a
// value, and a returned promise is awaited before the reply goes out.
void eval(Control& c, const nlohmann::json& id, Window* w, const std::string& body) {
  if (!w) return send_line(c.fd, {{"id", id}, {"ok", false}, {"error", "no such window"}});
  webkit_web_view_call_async_javascript_function(
      w->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<EvalData*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          send_line(d->fd, {{"id", d->id}, {"ok", false}, {"error", error->message}});
          g_error_free(error);
        } else {
          nlohmann::json parsed;
          // Undefined has no JSON form; the value then stays null.
          if (!jsc_value_is_undefined(value)) {
            gchar* text = jsc_value_to_json(value, 0);
            parsed = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
            g_free(text);
          }
          send_line(d->fd, {{"id", d->id}, {"ok", true}, {"value", parsed}});
          g_object_unref(value);
        }
        delete d;
      },
      new EvalData{c.fd, id});
}

void handle(Control& c, const nlohmann::json& req) {
  nlohmann::json id = req.value("id", nlohmann::json());
  std::string op = req.value("op", "");
  auto reply = [&](nlohmann::json value) {
    send_line(c.fd, {{"id", id}, {"ok", true}, {"value", std::move(value)}});
  };
  auto fail = [&](const std::string& message) {
    send_line(c.fd, {{"id", id}, {"ok", false}, {"error", message}});
  };
  std::string label = req.value("window", "");
  if (op == "eval") return eval(c, id, c.host.window(label), req.value("js", ""));
  if (op == "window") return reply(window_json(c.host.window(label)));
  if (op == "windows") return reply(c.host.window_labels());
  if (op == "close") {
    Window* w = c.host.window(label);
    if (!w) return fail("no such window");
    // Asks for closing as the title bar's button does. The request is handled later on the main
    // loop, so the reply does not mean that the window is gone.
    gtk_window_close(w->gtk());
    return reply(nullptr);
  }
  if (op == "minimize") {
    Window* w = c.host.window(label);
    if (!w) return fail("no such window");
    w->minimize();
    return reply(nullptr);
  }
  if (op == "monitors") {
    nlohmann::json list = nlohmann::json::array();
    for (const Monitor& m : available_monitors()) list.push_back(monitor_json(m));
    return reply(list);
  }
  if (op == "tray") {
    Tray* t = c.host.tray(req.value("tray", ""));
    if (!t) return reply({{"exists", false}});
    nlohmann::json items = nlohmann::json::array();
    for (const TrayMenuItem& item : t->menu())
      items.push_back({{"id", item.id}, {"label", item.label}});
    return reply({{"exists", true}, {"tooltip", t->tooltip()}, {"items", items}});
  }
  if (op == "tray_activate") {
    Tray* t = c.host.tray(req.value("tray", ""));
    if (!t || !t->activate(req.value("item", ""))) return fail("no such tray item");
    return reply(nullptr);
  }
  if (op == "file_chooser") {
    // Makes one attempt only; a chooser that is not ready yet comes back as an error, and the test
    // repeats the request.
    Status picked = type_into_file_chooser(req.value("path", ""));
    if (!picked) return fail(picked.error());
    return reply(nullptr);
  }
  if (op == "emit") {
    nlohmann::json payload = req.value("payload", nlohmann::json());
    if (req.contains("to")) {
      c.host.emit_to(req["to"].get<std::string>(), req.value("event", ""), payload);
    } else {
      c.host.emit(req.value("event", ""), payload);
    }
    return reply(nullptr);
  }
  fail("unknown op " + op);
}

gboolean on_readable(GIOChannel*, GIOCondition condition, gpointer data) {
  auto* c = static_cast<Control*>(data);
  char chunk[4096];
  // Without G_IO_IN a read could block the main loop. When a hang-up comes together with unread
  // data, the data is served first and a later call ends the watch.
  ssize_t n = (condition & G_IO_IN) ? read(c->fd, chunk, sizeof chunk) : 0;
  if (n <= 0) {
    // The test went away: nothing more to serve.
    return G_SOURCE_REMOVE;
  }
  c->buffer.append(chunk, static_cast<size_t>(n));
  size_t nl;
  // One read may bring several lines or part of one. After {"op":"windows"}, a newline and {"op,
  // the first is handled and the last four characters wait for the next read.
  while ((nl = c->buffer.find('\n')) != std::string::npos) {
    std::string line = c->buffer.substr(0, nl);
    c->buffer.erase(0, nl + 1);
    nlohmann::json req = nlohmann::json::parse(line, nullptr, false);
    // Text that does not parse gives a discarded value, which is no object, so it is skipped
    // without a reply.
    if (req.is_object()) handle(*c, req);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void start_test_control(Host& host, int fd) {
  auto* control = new Control{host, fd, {}};
  host.on_page_loaded([fd](const std::string& label) {
    send_line(fd, {{"event", "loaded"}, {"window", label}});
  });
  GIOChannel* channel = g_io_channel_unix_new(fd);
  g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, control);
  // The watch holds its own reference to the channel, so this one can go.
  g_io_channel_unref(channel);
}

}  // namespace zelvo::host
