// zelvo-all: a desktop mail and groupware client. Takes no command-line options.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/attachment_scheme.h"
#include "app/startup_index.h"
#include "commands/all_commands.h"
#include "dav/caldav_adapter.h"
#include "host/asset_data.h"
#include "mail/imap/adapter.h"
#include "main/startup.h"

#ifdef ZELVO_TEST_BUILD
#include "host/test_control.h"
#endif

namespace {

// Supplies the constructors for the mail and the DAV backend. The mail entry builds a new
// ImapAdapter from the configuration on each call, and the result is shared as const, so its
// holders cannot swap a backend.
std::shared_ptr<const zelvo::app::BackendFactories> backend_factories() {
  auto factories = std::make_shared<zelvo::app::BackendFactories>();
  factories->mail = [](const zelvo::records::AccountConfig& config) {
    return std::make_shared<zelvo::mail::ImapAdapter>(config);
  };
  factories->dav = zelvo::dav::make_caldav_adapter;
  return factories;
}

#ifdef ZELVO_TEST_BUILD
// A test build may be driven through a control channel on an inherited descriptor.
std::function<void(zelvo::host::Host&)> test_control() {
  const char* fd = std::getenv("ZELVO_TEST_CONTROL_FD");
  // Without the variable the function is empty, and app_main tests for that before it calls it.
  if (!fd) return {};
  return [descriptor = std::atoi(fd)](zelvo::host::Host& host) {
    zelvo::host::start_test_control(host, descriptor);
  };
}
#endif

}  // namespace

// Only fills in the parts that app_main runs with; the callbacks set here are called from there,
// once the host is built.
int main() {
  zelvo::app::AppParts parts;
  parts.assets = &zelvo::host::embedded_asset_data();
  parts.factories = backend_factories();
  parts.register_commands = zelvo::commands::register_all_commands;
  parts.register_schemes = [](zelvo::host::Host& host, const zelvo::app::BridgeState& state) {
    host.register_scheme("attachment", zelvo::app::attachment_scheme_entry(state.accounts));
  };
  // The state is taken by value because the task runs on the task pool, apart from the call that
  // spawned it.
  parts.startup_index_task = [](zelvo::app::BridgeState state, const std::stop_token& stop) {
    zelvo::app::startup_index_task(std::move(state), zelvo::app::imap_account_mail_work(), stop);
  };
#ifdef ZELVO_TEST_BUILD
  parts.start_test_control = test_control();
#endif
  return zelvo::app::app_main(std::move(parts));
}
