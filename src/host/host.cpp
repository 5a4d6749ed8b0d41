/*
 * Runs the GTK main loop around windows that each hold a WebKit view, and carries calls and events
 * between their pages and the application. A page's call enters through handle_message, is checked
 * against its window's token, goes to a plugin command or the application's invoke handler, and
 * returns through a WebReply as a script run in that window. Answers from a size limit upwards are
 * parked in LargeAnswers for the page to fetch over the page scheme. Replies, events, scheme
 * responses and exit requests may start on other threads, so they are posted to the main thread,
 * which owns the windows and the event hub.
 */
#include "host/host.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>

#include "base/ascii.h"
#include "host/asset_response.h"
#include "host/large_answers.h"
#include "host/main_thread.h"
#include "host/page_scripts.h"
#include "host/plugin_commands.h"
#include "host/private_data_dir.h"
#include "host/random_token.h"

namespace zelvo::host {

namespace {

std::string dump(const nlohmann::json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD; with the library's default handler such a
  // string would throw out of a reply or an emit. The indent of -1 keeps the text on one line.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Settles one call of a page by evaluating the bridge's settle function in that page, on the main
// thread, whatever thread settles it. No JavaScriptCore object of the host's outlives the handler
// of the call: WebKit's reply object would need a value made in a JavaScript context of the host
// process, and such contexts, WebKit's shared one or one of ours, released or used there while
// WebKit recycles its own, corrupted WebKit's heap in sessions of a few minutes.
// An answer of kLargeAnswerBytes or more waits in LARGE instead, and the page is told its address;
// a large text value waits as it is, so that the page reads it without parsing an envelope around
// it (and the host keeps no escaped copy of it).
class WebReply : public PageReply {
 public:
  using Deliver = std::function<void(std::string script)>;
  WebReply(Deliver deliver, std::string life, uint64_t id, std::shared_ptr<LargeAnswers> large)
      : deliver_(std::move(deliver)), life_(std::move(life)), id_(id), large_(std::move(large)) {}

  void resolve(nlohmann::json value) override {
    // The raw length is measured here, before escaping. A string just under the limit takes the
    // ordinary path, where its envelope can still push it over the limit and into settle's own
    // large branch.
    if (value.is_string() && value.get_ref<const std::string&>().size() >= kLargeAnswerBytes) {
      // This branch does not pass through settle, so it has to claim the flag itself. Claiming it
      // before put also means that a repeated call parks no second answer.
      if (settled_.exchange(true)) return;
      LargeAnswer text{std::move(value.get_ref<std::string&>()), true};
      const std::string at = std::string(kPageOrigin) + large_->put(std::move(text));
      deliver_(reply_delivery_script(life_, id_, dump(nlohmann::json{{"at", at}, {"text", true}})));
      return;
    }
    settle(dump(nlohmann::json{{"ok", true}, {"value", std::move(value)}}));
  }
  void reject(std::string message) override {
    settle(dump(nlohmann::json{{"ok", false}, {"error", std::move(message)}}));
  }

 private:
  // The first resolve or reject wins and later ones do nothing. The limit applies to the whole
  // serialised envelope, so {"ok":true,"value":...} counts with its wrapping. A parked envelope is
  // marked as not text, and the page receives only {"at": address} in its place.
  void settle(std::string answer) {
    if (settled_.exchange(true)) return;
    if (answer.size() >= kLargeAnswerBytes) {
      const std::string at = std::string(kPageOrigin) + large_->put({std::move(answer), false});
      answer = dump(nlohmann::json{{"at", at}});
    }
    deliver_(reply_delivery_script(life_, id_, answer));
  }

  Deliver deliver_;
  std::string life_;
  uint64_t id_;
  std::shared_ptr<LargeAnswers> large_;
  // Atomic because replies may be settled from any thread, and two racing calls must not both
  // deliver.
  std::atomic<bool> settled_{false};
};

// A page life names one load of the bridge: 1 to 64 letters and digits.
bool valid_life(const nlohmann::json& life) {
  if (!life.is_string()) return false;
  const std::string& text = life.get_ref<const std::string&>();
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!base::is_ascii_alnum(c)) return false;
  return true;
}

// Consumes the body of `r` and answers `request`, whose reference stays with the caller. The
// response takes ownership of the header object, which is why only the response, stream and bytes
// are released at the end; those calls drop this function's own references.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse& r) {
  // The body is handed to the stream as it is: the bytes hold the string and free it with
  // themselves.
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer held) { delete static_cast<std::string*>(held); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own, the response takes its type from them too.
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  for (const auto& [name, value] : r.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Runs `fn` on a worker thread of GIO's pool.
void run_in_worker(std::function<void()> fn) {
  // The task owns the heap copy of `fn` and deletes it when the task is finalised. GIO holds its
  // own reference while the thread runs, so dropping ours straight away does not cut the work
  // short.
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new std::function<void()>(std::move(fn)),
                       [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    (*static_cast<std::function<void()>*>(data))();
  });
  g_object_unref(task);
}

// The first pixbuf only points at the icon's pixels, and its null destroy function leaves them to
// the icon. The copy has pixels of its own, so the result does not depend on the icon's lifetime;
// the caller must unref it. Rows are packed RGBA: a 32-pixel-wide icon has a stride of 128 bytes.
GdkPixbuf* icon_pixbuf(const host::WindowIcon& icon) {
  GdkPixbuf* borrowed =
      gdk_pixbuf_new_from_data(const_cast<uint8_t*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                               icon.width, icon.height, icon.width * 4, nullptr, nullptr);
  GdkPixbuf* copy = gdk_pixbuf_copy(borrowed);
  g_object_unref(borrowed);
  return copy;
}

// A waiting answer read once, with no copy kept on the way; a second read finds nothing.
SchemeResponse answer_response(LargeAnswers& large, std::string_view uri) {
  // The key is everything after the origin, which undoes the reply's joining of kPageOrigin and
  // the path returned by put. The caller has already checked the prefix, which substr relies on.
  std::optional<LargeAnswer> answer = large.take(uri.substr(kPageOrigin.size()));
  if (!answer)
    return SchemeResponse{404, "text/plain", {{"Cache-Control", "no-store"}}, "no answer"};
  return SchemeResponse{200,
                        answer->text ? "text/plain; charset=utf-8" : "application/json",
                        {{"Cache-Control", "no-store"}},
                        std::move(answer->body)};
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(host::kPageOrigin)) return false;
  std::string_view rest = uri.substr(host::kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Signal handlers receive a raw pointer to this record. It lives on the heap, so moving its
// unique_ptr into or out of windows_ keeps the address valid; disconnect_record must run before it
// is freed.
struct Host::WindowRecord {
  Host* host;
  std::unique_ptr<Window> window;
  std::string token;
};

// The hub's callback captures `this` and looks the window up by label on each delivery, so the hub
// holds no window pointers.
Host::Host(HostConfig config)
    : config_(std::move(config)),
      events_([this](const std::string& label, const std::string& script) {
        run_script(label, script);
      }),
      autostart_(std::string(host::kProductName), current_program_path()) {}

Result<std::unique_ptr<Host>> Host::build(HostConfig config) {
  if (!config.context) return err("no application context");
  set_main_thread();
  // Unlike gtk_init, the check variant reports a missing display instead of ending the process, so
  // build can return an error.
  if (!gtk_init_check(nullptr, nullptr)) return err("failed to initialise GTK: no display");
  // A plain `new` is needed because the constructor is private and std::make_unique cannot reach
  // it.
  std::unique_ptr<Host> host(new Host(std::move(config)));

  // The page's storage is the user's alone: the folder and WebKit's folders in it are made 0700.
  ZELVO_RETURN_IF_ERROR(make_private_data_dir(host->data_dir()));
  std::string data = host->data_dir().string();
  std::string cache =
      (std::filesystem::path(g_get_user_cache_dir()) / host->context().settings.identifier)
          .string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // The context takes its own reference to the data manager, so the local one is dropped next.
  host->web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // A bare pointer is enough because the application context outlives the host. The answer store
  // is captured as a shared_ptr instead, so handlers and pending replies share its ownership.
  const host::EmbeddedAssetTable* assets = host->context().assets.get();
  host->register_scheme(std::string(host::kPageScheme), [assets, large = host->large_answers_](
                                                            SchemeRequest request) {
    // Parked answers are recognised before the asset table is consulted. They need no
    // decompression, so they are answered directly on the calling thread.
    if (request.uri.starts_with(std::string(kPageOrigin) + std::string(kAnswerPath)))
      return request.respond(answer_response(*large, request.uri));
    // Decompression runs off the main thread.
    run_in_worker([assets, request = std::move(request)] {
      host::AssetResponse r = host::serve_asset(*assets, request.uri);
      request.respond(SchemeResponse{r.status, std::move(r.content_type), std::move(r.headers),
                                     std::move(r.body)});
    });
  });
  return host;
}

namespace {
// Detaches every handler that refers to a window's record, before the record goes.
void disconnect_record(GtkWindow* window, WebKitWebView* view, gpointer record) {
  // Matching on the data pointer alone removes handlers of whatever signal, as long as they were
  // connected with this record. The context-menu handler was connected with null data and stays,
  // since it touches no record.
  for (gpointer instance : {static_cast<gpointer>(window), static_cast<gpointer>(view),
                            static_cast<gpointer>(webkit_web_view_get_user_content_manager(view))})
    g_signal_handlers_disconnect_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         record);
}
}  // namespace

Host::~Host() {
  trays_.clear();
  // The map is emptied first, so a lookup by label during teardown finds no window. Each record is
  // disconnected before its widget is destroyed; otherwise the "destroy" handler would run
  // window_destroyed and could post an exit request that refers to this dying host.
  auto windows = std::move(windows_);
  for (auto& [label, record] : windows) {
    disconnect_record(record->window->gtk(), record->window->view(), record.get());
    gtk_widget_destroy(GTK_WIDGET(record->window->gtk()));
  }
  windows.clear();
  // Null when build returned early, for example because the data folder could not be prepared.
  if (web_context_) g_object_unref(web_context_);
}

std::filesystem::path Host::data_dir() const {
  return std::filesystem::path(g_get_user_data_dir()) / context().settings.identifier;
}

void Host::register_scheme(const std::string& scheme, SchemeHandler handler) {
  // WebKit keeps this address as callback data. Elements of a std::map do not move when others are
  // added, so the pointer holds as long as the entry does.
  auto* stored = &(schemes_[scheme] = std::move(handler));
  webkit_web_context_register_uri_scheme(
      web_context_, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* scheme_handler = static_cast<SchemeHandler*>(data);
        // The handler may answer long after this callback returns, so the request is kept alive
        // with an extra reference, released once the response has been handed over.
        WebKitURISchemeRequest* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
        // Shared by all copies of the respond function. Only the first answer gets past it, so the
        // request is finished once and its reference dropped once.
        auto done = std::make_shared<std::atomic<bool>>(false);
        (*scheme_handler)(SchemeRequest{
            webkit_uri_scheme_request_get_uri(request), [held, done](SchemeResponse response) {
              if (done->exchange(true)) return;
              // Handlers may respond from a worker, while WebKit's objects belong to the main
              // thread. The lambda is mutable because finishing moves the body out of the captured
              // response.
              post_to_main([held, response = std::move(response)]() mutable {
                finish_scheme_request(held, response);
                g_object_unref(held);
              });
            }});
      },
      stored, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Builds the window in dependent steps: the record, the scripts and message channel, the view, the
// GTK window, the signal handlers, and then the load. The record is created first because the
// handlers are given its address.
Status Host::create_window(const WindowOptions& o) {
  if (windows_.count(o.label))
    return err(fmt::format("a window with label `{}` already exists", o.label));

  auto record = std::make_unique<WindowRecord>();
  record->host = this;
  // Each window has its own token. It reaches the page inside the bridge script, and
  // handle_message compares it with every call from that window.
  record->token = random_token();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(host::kPageOrigin) + "/*";
  // The list limits injection to addresses under the page origin, and the top-frame setting leaves
  // out embedded frames, so neither foreign pages nor subframes are given the bridge script with
  // its token. WebKit expects the list to end with a null.
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(o.label, record->token));
  add_script(link_click_script());
  if (!o.init_script.empty()) add_script(o.init_script);
  const std::string channel(kInvokeChannel);
  // Connected before the channel is registered, so that no message can arrive while nobody is
  // listening. The signal's detail restricts the handler to this one channel.
  g_signal_connect(
      content, ("script-message-received::" + channel).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* r = static_cast<WindowRecord*>(data);
        r->host->handle_message(*r, webkit_javascript_result_get_js_value(result));
      }),
      record.get());
  webkit_user_content_manager_register_script_message_handler(content, channel.c_str());

  // The context and the content manager can be set only at construction, so both are passed as
  // properties here. The view then holds its own reference to the content manager.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(win);
  gtk_window_set_title(gw, o.title.c_str());
  gtk_window_set_default_size(gw, o.width, o.height);
  gtk_window_set_resizable(gw, o.resizable);
  gtk_window_set_decorated(gw, o.decorations);
  gtk_window_set_skip_taskbar_hint(gw, o.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, o.skip_taskbar);
  gtk_window_set_focus_on_map(gw, o.focused);
  if (context().default_window_icon) {
    GdkPixbuf* icon = icon_pixbuf(*context().default_window_icon);
    gtk_window_set_icon(gw, icon);
    g_object_unref(icon);
  }
  // Transparency needs all three parts: a visual with an alpha channel, chosen before the window
  // is realised; a window whose background GTK does not paint; and a web view with a zero-alpha
  // background. Where the screen has no such visual, the default one stays.
  if (o.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win)))
      gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  // GTK sizes a non-resizable window to its content's request and ignores the default size.
  // Without this request, an 800 by 600 fixed window would shrink to the view's own minimum.
  if (!o.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), o.width, o.height);

  record->window =
      std::make_unique<Window>(o.label, gw, view, o.resizable, std::pair{o.width, o.height});
  if (o.always_on_top) record->window->set_always_on_top(true);

  // Returning FALSE lets GTK destroy the window, which leads to the "destroy" handler below;
  // returning TRUE cancels the close. A page without a matching listener therefore cannot hold its
  // window open.
  g_signal_connect(win, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* r = static_cast<WindowRecord*>(data);
                     const std::string& label = r->window->label();
                     constexpr const char* kCloseRequested = "ostrane://close-requested";
                     if (!r->host->events_.has_listener(label, kCloseRequested, label))
                       return FALSE;
                     // The page decides: the window stays until the page closes or hides it.
                     r->host->events_.emit(Emission{kCloseRequested, label, "null"});
                     return TRUE;
                   }),
                   record.get());
  g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* r = static_cast<WindowRecord*>(data);
                     r->host->window_destroyed(r->window->label());
                   }),
                   record.get());
  g_signal_connect(win, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                     auto* r = static_cast<WindowRecord*>(data);
                     // The event also reports other changes, such as maximising. Testing
                     // changed_mask first means the minimised state is noted only when that bit
                     // has changed.
                     if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
                       r->window->note_minimized(e->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
                     return FALSE;
                   }),
                   record.get());
  // The page draws its own menus; the web view's (Back, Forward, Reload) never shows.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* r = static_cast<WindowRecord*>(data);
                     const std::string& label = r->window->label();
                     if (event == WEBKIT_LOAD_STARTED) r->host->events_.page_started(label);
                     // WebKit also reports a load as finished after it failed, so this does not
                     // prove success. The hub is updated before the observer runs, so an observer
                     // that emits or queries events sees the new state.
                     if (event == WEBKIT_LOAD_FINISHED) {
                       r->host->events_.page_loaded(label);
                       if (r->host->page_loaded_) r->host->page_loaded_(label);
                     }
                   }),
                   record.get());

  // Tells the hub of the window before loading begins; the load's own start signal then calls
  // page_started again.
  events_.page_started(o.label);
  webkit_web_view_load_uri(view, fmt::format("{}/{}", host::kPageOrigin, o.page).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (o.visible) {
    gtk_widget_show(win);
  } else {
    // A hidden window is realised without being mapped, so its GDK window exists before it is
    // first shown.
    gtk_widget_realize(win);
  }
  // Until this point window() and run_script do not find the label. An error return above leaves
  // the map unchanged.
  windows_.emplace(o.label, std::move(record));
  return {};
}

Window* Host::window(std::string_view label) {
  // The map's transparent comparator accepts a string_view directly, with no temporary string.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->window.get();
}

std::vector<std::string> Host::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, record] : windows_) labels.push_back(label);
  return labels;
}

Status Host::create_tray(TrayOptions options) {
  // Copied now because `options` is moved into Tray::create before the id is used as the key.
  std::string id = options.id;
  std::string icon_dir = (std::filesystem::path(g_get_user_runtime_dir()) /
                          (std::string(host::kProductName) + "-tray"))
                             .string();
  ZELVO_ASSIGN_OR_RETURN(std::unique_ptr<Tray> tray, Tray::create(std::move(options), icon_dir));
  // A null tray without an error still counts as success, and nothing is stored. An existing tray
  // with the same id is replaced only after the new one has been created.
  if (tray) trays_[id] = std::move(tray);
  return {};
}

Tray* Host::tray(std::string_view id) {
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second.get();
}

void Host::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // The label passed in can be a string held by this record. Keeping the record in a local until
  // the function returns leaves that label valid for the hub call after the map entry is gone.
  std::unique_ptr<WindowRecord> record = std::move(it->second);
  windows_.erase(it);
  disconnect_record(record->window->gtk(), record->window->view(), record.get());
  events_.window_closed(label);
  // The application ends when its last window has closed.
  if (windows_.empty()) request_exit(0);
}

void Host::run_script(const std::string& label, const std::string& script) {
  // A posted reply may arrive after its window has closed; it is then dropped silently.
  Window* w = window(label);
  if (!w) return;
  // Events reach the app's own pages only.
  const char* uri = webkit_web_view_get_uri(w->view());
  if (!uri || !is_app_uri(uri)) return;
  // The script runs in the page's default script world, and with no callback its result and errors
  // are not reported back.
  webkit_web_view_evaluate_javascript(w->view(), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Host::handle_message(WindowRecord& record, JSCValue* message) {
  // Only the top frame of the app's own page holds the token; anything else gets no answer.
  const char* uri = webkit_web_view_get_uri(record.window->view());
  if (!uri || !is_app_uri(uri)) return;
  gchar* text = jsc_value_to_json(message, 0);
  if (!text) return;
  // With exceptions turned off, malformed text yields a discarded value, which the is_object test
  // below refuses.
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  // Calls failing these checks are dropped without a reply, since no verified life and id exist to
  // settle. A missing "life" becomes null through operator[] and fails valid_life. The id must be
  // an unsigned integer: 7 passes, while -1 and 1.5 do not.
  if (!call.is_object() || !call.contains("token") || !call["token"].is_string() ||
      call["token"].get<std::string>() != record.token || !call.contains("cmd") ||
      !call["cmd"].is_string() || !valid_life(call["life"]) || !call.contains("id") ||
      !call["id"].is_number_unsigned())
    return;

  std::string name = call["cmd"].get<std::string>();
  nlohmann::json args = call.contains("payload") ? call["payload"] : nlohmann::json::object();
  const std::string& label = record.window->label();
  // The callback copies the label instead of holding the record, which may be gone when the reply
  // is settled. The window is looked up again on the main thread.
  auto page_reply = std::make_shared<WebReply>(
      [this, label](std::string script) {
        post_to_main([this, label, script = std::move(script)] { run_script(label, script); });
      },
      call["life"].get<std::string>(), call["id"].get<uint64_t>(), large_answers_);

  // Names with this prefix never reach the application's handler: they are either refused by the
  // permission check or run by the host.
  if (name.starts_with("plugin:")) {
    Status allowed = host::check_plugin_access(context().permissions, name, label, true);
    if (!allowed.ok()) return page_reply->reject(allowed.error());
    return run_plugin_command(*this, label, name, args, page_reply);
  }
  // The name is copied into the request because the rejection text still needs it. If the handler
  // settles the reply and yet returns false, this rejection has no effect.
  if (!config_.invoke || !config_.invoke(InvokeRequest{name, std::move(args), label, page_reply}))
    page_reply->reject(fmt::format("Command {} not found", name));
}

// The payload is serialised on the calling thread, so the caller's reference need not outlive the
// call.
void Host::emit(std::string event, const nlohmann::json& payload) {
  post_to_main(
      [this, e = Emission{std::move(event), std::nullopt, dump(payload)}] { events_.emit(e); });
}

void Host::emit_json(std::string event, std::string payload_json) {
  post_to_main([this, e = Emission{std::move(event), std::nullopt, std::move(payload_json)}] {
    events_.emit(e);
  });
}

void Host::emit_to(std::string label, std::string event, const nlohmann::json& payload) {
  post_to_main(
      [this, e = Emission{std::move(event), std::move(label), dump(payload)}] { events_.emit(e); });
}

void Host::request_exit(int code) {
  post_to_main([this, code] {
    // The first request decides the exit code: after request_exit(3), a closing last window's
    // request_exit(0) changes nothing. The flag is set before the callback, so a request made from
    // inside it is ignored too. It needs no lock because it is touched only on the main thread.
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    if (on_event_) on_event_(*this, RunEvent::kExitRequested);
    gtk_main_quit();
  });
}

int Host::run(std::function<Status(Host&)> setup, std::function<void(Host&, RunEvent)> on_event) {
  on_event_ = std::move(on_event);
  // Setup is posted so that it runs inside gtk_main, where gtk_main_quit has a loop to end. A
  // failure sets exiting_ directly, so kExitRequested is not sent for it and later requests cannot
  // replace code 1; kExit still follows.
  post_to_main([this, setup = std::move(setup)] {
    Status s = setup(*this);
    if (!s.ok()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", s.error().c_str());
      exiting_ = true;
      exit_code_ = 1;
      gtk_main_quit();
    }
  });
  gtk_main();
  if (on_event_) on_event_(*this, RunEvent::kExit);
  return exit_code_;
}

}  // namespace zelvo::host
