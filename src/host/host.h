// The web-view application host: GTK 3 windows, each showing a WebKitGTK web view of the pages
// served from the embedded asset table on the page scheme, the bridge that carries the page's
// invoke calls to the application and their answers and events back, the host's own "plugin:"
// commands, the tray icon and the event loop.
#pragma once

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "host/app_context.h"
#include "host/autostart.h"
#include "host/event_hub.h"
#include "host/large_answers.h"
#include "host/tray.h"
#include "host/window.h"

namespace zelvo::host {

// Settles one pending call of a page exactly once; callable from any thread.
class PageReply {
 public:
  virtual ~PageReply() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string message) = 0;
};

struct InvokeRequest {
  std::string name;
  nlohmann::json args;
  std::string window;
  std::shared_ptr<PageReply> reply;
};

// Handles an application command; false when the name is unknown (the host then rejects the
// call with "Command <name> not found").
using InvokeHandler = std::function<bool(InvokeRequest)>;

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct SchemeRequest {
  std::string uri;
  // Answers the request; callable once, from any thread.
  std::function<void(SchemeResponse)> respond;
};

using SchemeHandler = std::function<void(SchemeRequest)>;

enum class RunEvent {
  kExitRequested,  // something asked the application to exit; the loop ends next
  kExit,           // the loop has ended
};

struct HostConfig {
  const host::Context* context = nullptr;  // outlives the host
  InvokeHandler invoke;
};

class Host {
 public:
  // Initialises GTK and the shared web context with its persistent data under data_dir().
  static Result<std::unique_ptr<Host>> build(HostConfig config);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Before run(): a custom URI scheme answered by `handler` (called on the main thread).
  void register_scheme(const std::string& scheme, SchemeHandler handler);

  // Runs `setup` once the loop has started, then the loop; returns the exit code. A setup error
  // ends the run with code 1.
  int run(std::function<Status(Host&)> setup, std::function<void(Host&, RunEvent)> on_event);
  // Asks the loop to exit with `code`; callable from any thread.
  void request_exit(int code);

  // Main thread only.
  Status create_window(const WindowOptions& options);
  Window* window(std::string_view label);
  std::vector<std::string> window_labels() const;
  Status create_tray(TrayOptions options);
  Tray* tray(std::string_view id);
  EventHub& events() { return events_; }
  // Called with a window's label whenever its page has finished loading.
  void on_page_loaded(std::function<void(const std::string&)> observer) {
    page_loaded_ = std::move(observer);
  }

  // Any thread: an event to every window, or to the window `label`.
  void emit(std::string event, const nlohmann::json& payload);
  void emit_to(std::string label, std::string event, const nlohmann::json& payload);
  // The same with a payload that is already JSON text, passed on as written.
  void emit_json(std::string event, std::string payload_json);

  const host::Context& context() const { return *config_.context; }
  // <XDG data>/<application identifier>.
  std::filesystem::path data_dir() const;
  const Autostart& autostart() const { return autostart_; }

 private:
  struct WindowRecord;

  explicit Host(HostConfig config);
  void handle_message(WindowRecord& record, JSCValue* message);
  void window_destroyed(const std::string& label);
  void run_script(const std::string& label, const std::string& script);

  HostConfig config_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays_;
  std::map<std::string, SchemeHandler> schemes_;
  // Answers too large for a script, waiting for their page to read them.
  std::shared_ptr<LargeAnswers> large_answers_ = std::make_shared<LargeAnswers>();
  EventHub events_;
  Autostart autostart_;
  std::function<void(Host&, RunEvent)> on_event_;
  std::function<void(const std::string&)> page_loaded_;
  bool exiting_ = false;
  int exit_code_ = 0;
};

// Whether `uri` belongs to the page origin.
bool is_app_uri(std::string_view uri);

}  // namespace zelvo::host
