// The program's outer frame: start-up (first log line, saved accounts, backend state, generated
// context on an 8 MiB thread, the host), the setup step once the loop runs (main window, tray,
// blob folder, background tasks, event forwarder) and the shutdown step (blob folder removed;
// once the loop has ended, the accounts' background tasks and IDLE watchers stopped).
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "app/bridge_state.h"
#include "app/dispatcher.h"
#include "host/asset_data.h"
#include "host/host.h"
#include "platform/runtime/broadcast.h"

namespace zelvo::app {

// What start-up is given by the executable.
struct AppParts {
  // The embedded web client.
  const host::AssetData* assets = nullptr;
  // How each account's backends are built.
  std::shared_ptr<const BackendFactories> factories;
  // Adds the application's commands besides the window, tray, console-log and notification
  // groups, which start-up adds itself.
  std::function<void(CommandTable&, host::Host&)> register_commands;
  // Custom URI schemes besides the page scheme (the attachment scheme), with a share of the state.
  std::function<void(host::Host&, const BridgeState&)> register_schemes;
  // The start-up indexing task, spawned in the state's task group by the setup step; none leaves
  // it out. It ends early when the token asks it to stop.
  std::function<void(BridgeState, std::stop_token)> startup_index_task;
  // Test builds only: opens the test control channel on the built host; the program leaves it
  // empty, so the channel's code is not linked into it.
  std::function<void(host::Host&)> start_test_control;
};

// Runs the program; returns the exit code of its event loop.
int app_main(AppParts parts);

// Hands every message of the IMAP event channel to `emit` (the pages' event "imap_event"), until
// the channel closes; a receiver that fell behind goes on with the oldest message still held.
void imap_event_forwarder(platform::runtime::BroadcastReceiver receiver,
                          const std::function<void(std::string)>& emit);

}  // namespace zelvo::app
