/*
 * Runs a private D-Bus session bus and serves the desktop portal's SaveFile method on it. start()
 * launches the daemon, reads its address from a pipe, starts a thread in serve() and waits until
 * that thread reports success or an error. The thread owns the connection and runs its main loop;
 * mutex_ guards the flags, the recorded calls and the prepared answer that it shares with the
 * test. A SaveFile call is recorded and gets a request handle at once, and the Response signal
 * follows from the same loop. The destructor ends the thread before the daemon.
 */
#include "fake_portal.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

extern char** environ;

namespace zelvo::test {
namespace {

// GDBus checks incoming calls against these argument types, so the handler can unpack the
// parameters without testing their signature.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.FileChooser'>"
    "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// Carries one answer from the method handler to the idle callback. The strings are copies because
// GDBus lends the sender's name for the length of the call only; the connection is borrowed from
// serve(). emit_response deletes the object.
struct Reply {
  GDBusConnection* connection;
  std::string sender;
  std::string handle;
  uint32_t code;
  std::optional<std::string> path;
};

gboolean emit_response(gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  // Without a path the result dictionary stays empty and the code alone tells the outcome.
  if (reply->path) {
    gchar* uri = g_filename_to_uri(reply->path->c_str(), nullptr, nullptr);
    const gchar* uris[] = {uri, nullptr};
    // The variant copies the strings, so the URI can be freed right after.
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
    g_free(uri);
  }
  // The signal is addressed to the caller alone and sent on the handle's object path, where the
  // caller listens for it.
  g_dbus_connection_emit_signal(reply->connection, reply->sender.c_str(), reply->handle.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", reply->code, &results), nullptr);
  delete reply;
  // Removing the source makes the callback run once, which the delete above depends on.
  return G_SOURCE_REMOVE;
}

}  // namespace

FakePortal::~FakePortal() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    // The thread may be blocked in its main loop and would not see stop_. A wakeup sent just
    // before it blocks is remembered by the context, so none is lost between its check and its
    // wait.
    g_main_context_wakeup(context_);
    thread_.join();
  }
  if (context_ != nullptr) g_main_context_unref(context_);
  // The test for a positive pid matters: start() sets -1 when the launch fails, and kill with -1
  // would signal every process this user may signal.
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
}

// Returns nullopt on success and an error text otherwise. What was started before an error is left
// to the destructor.
std::optional<std::string> FakePortal::start() {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made as descriptor 1 does not
  // inherit the flag, and the daemon prints its address there.
  if (pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // setpriv makes the bus end with this process, also when a test is killed.
  std::vector<std::string> args{"setpriv",   "--pdeathsig", "TERM",        "dbus-daemon",
                                "--session", "--nofork",    "--nopidfile", "--print-address=1"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&daemon_, "setpriv", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this process's write end closed, read() reports the end of the stream if the daemon dies,
  // and the loop below stops.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    daemon_ = -1;
    return "cannot start dbus-daemon";
  }
  pollfd pfd{out[0], POLLIN, 0};
  // The address can arrive in pieces, so reading goes on until the line break; each wait lasts at
  // most 10 seconds.
  while (address_.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    address_.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (address_.find('\n') == std::string::npos) return "dbus-daemon printed no address";
  address_.erase(address_.find('\n'));

  context_ = g_main_context_new();
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mutex_);
  while (!ready_ && error_.empty()) {
    // The lock is released during the sleep so that serve() can set ready_ or error_.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lock.lock();
  }
  if (!error_.empty()) return error_;
  return std::nullopt;
}

// Counts for calls that arrive from now on; a call already received has taken its own copy of the
// answer.
void FakePortal::answer_with(uint32_t code, std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  code_ = code;
  path_ = std::move(path);
}

std::vector<FakePortal::Call> FakePortal::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakePortal::serve() {
  // GDBus delivers method calls to the context that is the thread's default when the object is
  // registered, so this has to come first for the handler to run in this loop.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
  GVariant* owned = nullptr;
  if (node != nullptr) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* conn, const gchar* sender, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user) {
          auto* self = static_cast<FakePortal*>(user);
          const gchar* title = nullptr;
          GVariant* options = nullptr;
          // The title is borrowed from the parameters, while options is a new reference that must
          // be released below.
          g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
          Call call;
          call.title = title;
          const gchar* token = "t";
          g_variant_lookup(options, "handle_token", "&s", &token);
          const gchar* name = nullptr;
          if (g_variant_lookup(options, "current_name", "&s", &name)) call.current_name = name;
          const gchar* folder = nullptr;
          if (g_variant_lookup(options, "current_folder", "^&ay", &folder)) {
            call.current_folder = folder;
          }
          // The handle's path is built from the caller's unique name without its colon and with
          // dots turned into underscores: ":1.42" with token "t" ends in "/request/1_42/t". A
          // caller can thus work out the path before it makes the call.
          std::string who = sender + 1;
          for (char& c : who) {
            if (c == '.') c = '_';
          }
          const std::string handle = "/org/freedesktop/portal/desktop/request/" + who + "/" + token;
          // token can point into options, so this release has to come after the handle is built.
          g_variant_unref(options);
          auto* reply = new Reply{conn, sender, handle, 1, std::nullopt};
          {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
            reply->code = self->code_;
            reply->path = self->path_;
          }
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
          // The answer follows the method's return, from this thread's own loop.
          GSource* later = g_idle_source_new();
          g_source_set_callback(later, emit_response, reply, nullptr);
          // The source goes to this thread's context; g_idle_add would use the global one, which
          // this thread does not run.
          g_source_attach(later, g_main_context_get_thread_default());
          g_source_unref(later);
        },
        nullptr,
        nullptr,
        {}};
    // The object is registered before the name is requested, so a client that sees the name finds
    // the method already served.
    g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                      node->interfaces[0], &vtable, this, nullptr, &error);
    owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  }
  {
    std::lock_guard lock(mutex_);
    // One of the two is set in either case, which ends the wait in start().
    if (owned == nullptr) {
      error_ = error != nullptr ? error->message : "the portal could not be served";
    } else {
      ready_ = true;
    }
  }
  if (owned != nullptr) g_variant_unref(owned);
  if (error != nullptr) g_error_free(error);
  while (true) {
    {
      std::lock_guard lock(mutex_);
      // After a failed setup ready_ stays false, so the loop ends at once and goes on to the
      // clean-up.
      if (stop_ || !ready_) break;
    }
    g_main_context_iteration(context_, TRUE);
  }
  if (node != nullptr) g_dbus_node_info_unref(node);
  if (connection != nullptr) {
    // The destructor joins this thread before it stops the daemon, so the bus is still running
    // when the connection closes.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace zelvo::test
