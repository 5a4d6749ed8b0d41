/*
 * Starts the application and takes it down again. app_main loads the accounts, builds the context
 * and the host, fills the command table and then blocks in the host's run loop, which calls
 * app_setup to open the window and start the background work. Page requests reach the table
 * through the invoke callback, while mail events travel the other way through
 * imap_event_forwarder. The table, the state and the context live in app_main's frame and are used
 * by reference, so they must outlast the loop.
 */
#include "main/startup.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/saved_accounts.h"
#include "commands/console_log_commands.h"
#include "commands/notify_center_commands.h"
#include "commands/tray_commands.h"
#include "commands/window_commands.h"
#include "core/app_log.h"
#include "files/blob_dir.h"
#include "host/app_context.h"
#include "mail/idle/watcher_registry.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::app {

namespace {

using host::Host;

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

// The dispatcher's responder over the host's reply to the page.
class PageResponder : public Responder {
 public:
  // Holds a share of the reply, so a command may still answer after the invoke callback has
  // returned.
  explicit PageResponder(std::shared_ptr<host::PageReply> reply) : reply_(std::move(reply)) {}
  void resolve(nlohmann::json value) override { reply_->resolve(std::move(value)); }
  void reject(std::string message) override { reply_->reject(std::move(message)); }

 private:
  std::shared_ptr<host::PageReply> reply_;
};

// Carries the assets into the thread and the result out of it through pthread's single pointer. It
// lives on the caller's stack, which works because the caller joins the thread before it reads the
// result or returns.
struct ContextJob {
  const host::AssetData* assets;
  std::optional<Result<host::Context>> result;
};

// Builds the generated context on a thread of its own with an 8 MiB stack, as its builder needs.
host::Context build_context_on_big_stack(const host::AssetData& assets) {
  ContextJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  // A raw pthread is used because std::thread offers no way to choose the stack size.
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<ContextJob*>(data);
        j->result.emplace(host::build_app_context(host::EmbeddedAssetTable(*j->assets)));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "the generated Ostrane `Context` panicked during creation\n");
    std::exit(101);
  }
  return std::move(*job.result).value();
}

// Runs inside host.run. The window and the tray come first, so if either fails the error is
// returned before any background work has started.
Status app_setup(Host& host, const BridgeState& state, const AppParts& parts) {
  host::WindowOptions main;
  main.label = commands::kMainWindow;
  main.page = "index.html";
  main.title = "zelvo";
  main.width = 1400;
  main.height = 900;
  ZELVO_RETURN_IF_ERROR(host.create_window(main));
  core::app_log(core::log_category::system, "Window created");

  ZELVO_RETURN_IF_ERROR(commands::build_main_tray(host));

  (void)files::clear_blob_dir();

  if (parts.startup_index_task) {
    // Task and state are captured by copy, as the task outlives this call.
    state.tasks->spawn([task = parts.startup_index_task, state](const std::stop_token& stop) {
      task(state, stop);
    });
  }
  platform::runtime::spawn(
      [receiver = std::make_shared<platform::runtime::BroadcastReceiver>(state.events.subscribe()),
       &host]() mutable {
        imap_event_forwarder(std::move(*receiver), [&host](const std::string& message) {
          host.emit("imap_event", message);
        });
      });
  return {};
}

void on_run_event(Host&, host::RunEvent event) {
  // The directory is cleared at start as well, which covers a previous run that ended without this
  // event.
  if (event == host::RunEvent::kExitRequested) (void)files::clear_blob_dir();
}

}  // namespace

// Blocks in recv and passes each message on until the channel is closed. A result of any other
// kind is skipped and the loop goes on.
void imap_event_forwarder(platform::runtime::BroadcastReceiver receiver,
                          const std::function<void(std::string)>& emit) {
  using Kind = platform::runtime::RecvResult::Kind;
  for (;;) {
    platform::runtime::RecvResult r = receiver.recv();
    if (r.kind == Kind::message) emit(std::move(r.message));
    if (r.kind == Kind::closed) return;
  }
}

int app_main(AppParts parts) {
  core::app_log(core::log_category::system, "zelvo-all Desktop starting");

  AccountMap accounts;
  // The accounts must be loaded before the state is made, because the map is moved into it.
  load_saved_accounts(accounts, *parts.factories);
  BridgeState state = make_bridge_state(std::move(accounts), parts.factories);

  host::Context context = build_context_on_big_stack(*parts.assets);

  CommandTable table;
  host::HostConfig config;
  config.context = &context;
  // The table is still empty here. It is captured by reference, so the commands registered below
  // are found when the page calls them.
  config.invoke = [&table, &state](host::InvokeRequest request) {
    return invoke_dispatcher(
        table, state,
        Call{std::move(request.name), std::move(request.args), std::move(request.window),
             std::make_shared<PageResponder>(std::move(request.reply))});
  };
  auto built = Host::build(std::move(config));
  if (!built.ok()) {
    std::fprintf(stderr, "error while building zelvo-all: %s\n", built.error().c_str());
    // Leaves before app_setup has run, so there are no indexing tasks or event forwarder to stop.
    return 1;
  }
  Host& host = **built;

  // The registrations need the built host, and they have to be complete before run lets the page
  // send requests. The optional parts may be empty functions, and calling one of those would
  // throw.
  if (parts.register_schemes) parts.register_schemes(host, state);
  commands::register_window_commands(table, host);
  commands::register_tray_commands(table, host);
  commands::register_console_log_commands(table, host);
  commands::register_notify_center_commands(table, host);
  if (parts.register_commands) parts.register_commands(table, host);
  if (parts.start_test_control) parts.start_test_control(host);

  // Returns when the loop has ended; the code is kept while the tasks and watchers are stopped.
  const int code =
      host.run([&state, &parts](Host& h) { return app_setup(h, state, parts); }, on_run_event);
  // The indexing tasks and then the IDLE watchers (which the tasks start) end before the program
  // does: one still opening an IMAP session would otherwise meet static destruction and OpenSSL
  // freeing its locks at exit.
  state.tasks->stop_and_join();
  mail::stop_all_watchers();
  return code;
}

}  // namespace zelvo::app
