/*
 * Finds out where to save a file: the desktop portal is asked over D-Bus first, and zenity is run
 * when the portal gives no usable answer. The nested optional carries that choice: no outer value
 * from the portal means try zenity, while an empty inner value means the user cancelled and must
 * not be asked again. Both dialogs block the calling thread until the user decides. The folder to
 * start in is worked out separately, from user-dirs.dirs with the home directory as fallback, and
 * passed in by the caller.
 */
#include "files/save_dialog.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "core/data_dir.h"
#include "files/io.h"

extern char** environ;

namespace zelvo::files {
namespace {

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// What the portal's Request.Response signal brought.
struct PortalAnswer {
  bool done = false;
  // Starts at 2, which ask_portal treats as failure; 0 means a choice was made, and other codes
  // count as a cancel.
  guint32 code = 2;
  std::optional<std::string> path;
};

// Runs inside the main-context iterations of ask_portal and fills the answer on that function's
// stack, so the subscription must end before the answer goes out of scope.
void on_portal_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer user) {
  auto* answer = static_cast<PortalAnswer*>(user);
  GVariant* results = nullptr;
  // Yields a new reference to the dictionary, which is released below, after the last use of
  // strings that point into it.
  g_variant_get(parameters, "(u@a{sv})", &answer->code, &results);
  const gchar** uris = nullptr;
  // The format "^a&s" allocates the array but borrows the strings, so the array alone is freed.
  if (results != nullptr && g_variant_lookup(results, "uris", "^a&s", &uris) && uris != nullptr &&
      uris[0] != nullptr) {
    // Takes the first URI. One that does not name a local file gives null and leaves the path
    // unset, which sends ask_portal's caller to zenity.
    if (gchar* file = g_filename_from_uri(uris[0], nullptr, nullptr)) {
      answer->path = file;
      g_free(file);
    }
  }
  g_free(uris);
  if (results != nullptr) g_variant_unref(results);
  // Set for a cancel or an unusable answer too, since this flag is what ends the waiting loop.
  answer->done = true;
}

// Asks the portal. Nothing when the portal cannot be reached or failed (the caller falls back);
// else the chosen path, or nothing inside for a cancel.
std::optional<std::optional<std::string>> ask_portal(std::string_view suggested,
                                                     const std::optional<std::string>& start_dir) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (bus == nullptr) return std::nullopt;

  GMainContext* context = g_main_context_new();
  // GDBus delivers signals to the context that is the thread's default at the time of subscribing,
  // so this must come before subscribe. The private context also keeps the wait from running the
  // application's other sources.
  g_main_context_push_thread_default(context);

  std::random_device random;
  // A random token keeps the object paths of separate requests on the same connection apart.
  const std::string token = fmt::format("zelvo{}", random());
  const gchar* unique = g_dbus_connection_get_unique_name(bus);
  // The request path contains the bus name without its colon and with dots as underscores: ":1.42"
  // becomes "1_42".
  std::string sender = unique != nullptr && unique[0] == ':' ? unique + 1 : "";
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  std::string handle = fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);

  PortalAnswer answer;
  auto subscribe = [&](const std::string& path) {
    return g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
        path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_portal_response, &answer, nullptr);
  };
  // Subscribed before the call, so that an answer cannot come before we listen.
  guint subscription = subscribe(handle);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  const std::string name(suggested);
  g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(name.c_str()));
  if (start_dir && !start_dir->empty()) {
    // Sent as a byte string, not as text, since a folder's path need not be valid UTF-8.
    g_variant_builder_add(&options, "{sv}", "current_folder",
                          g_variant_new_bytestring(start_dir->c_str()));
  }
  // This returns as soon as the portal has accepted the request and gives just the request's
  // object path; the user's choice comes later by signal. The call takes over the floating
  // parameters and the options builder, so neither is freed here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.FileChooser", "SaveFile",
      g_variant_new("(ssa{sv})", "", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, &raw);
  // The earlier call left raw null when it succeeded, so the variable could be used again; the
  // owner now frees a possible error of this call.
  error.reset(raw);
  if (reply != nullptr) {
    const gchar* returned = nullptr;
    g_variant_get(reply, "(&o)", &returned);
    if (returned != nullptr && handle != returned) {
      // An older portal chose its own request path.
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      handle = returned;
      subscription = subscribe(handle);
    }
    g_variant_unref(reply);
    // Each turn blocks until something happens on the context. The test for a closed connection
    // ends the wait when the bus goes away and no answer can come.
    while (!answer.done && !g_dbus_connection_is_closed(bus)) {
      g_main_context_iteration(context, TRUE);
    }
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // Works off what is still queued on the private context while the answer is alive, before the
  // context is popped and released.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(bus);

  // No answer at all, or code 2, lets the caller fall back to zenity instead of reporting a
  // cancel.
  if (!answer.done || answer.code == 2) return std::nullopt;
  if (answer.code != 0) return std::optional<std::string>();  // cancelled
  // The user chose, but not a place that can be written as a local file, so this too counts as no
  // answer.
  if (!answer.path) return std::nullopt;
  return answer.path;
}

// zenity's save dialog, asking before overwriting.
Result<std::optional<std::string>> ask_zenity(std::string_view suggested,
                                              const std::optional<std::string>& start_dir) {
  std::string proposed(suggested);
  // Folder and name go into one argument: "/home/u" and "a.txt" give --filename=/home/u/a.txt, and
  // a name that starts with "-" is not read as an option.
  if (start_dir && !start_dir->empty()) proposed = *start_dir + "/" + proposed;
  std::vector<std::string> args{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                "--filename=" + proposed};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into args, which must not change or go away before the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of programs started meanwhile. The duplicate on
  // descriptor 1 made for zenity does not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return err(os_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must go before reading, otherwise the pipe never reports end of file
  // and the loop below hangs.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return err(
        fmt::format("no save dialog available: the desktop portal cannot be reached and "
                    "zenity cannot be started: {}",
                    os_error_text(rc)));
  }
  std::string chosen;
  char buffer[4096];
  while (true) {
    // The pipe is read to its end before waiting for the child, so zenity cannot block on a full
    // pipe while we wait for its exit.
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      chosen.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 0 means a choice and 1 a cancel; anything higher, or death by a signal, is an
  // error.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return err(fmt::format("the save dialog failed (zenity status {})", status));
  }
  if (WEXITSTATUS(status) == 1) return std::optional<std::string>();
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (chosen.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(chosen));
}

}  // namespace

Result<std::optional<std::string>> ask_save_path(std::string_view suggested_name,
                                                 const std::optional<std::string>& start_dir) {
  if (auto chosen = ask_portal(suggested_name, start_dir)) return std::move(*chosen);
  return ask_zenity(suggested_name, start_dir);
}

std::optional<std::string> user_dir_from_text(std::string_view text, std::string_view key,
                                              std::string_view home) {
  // A line reader for the shell-style file, not a shell: it knows comments, blanks, one pair of
  // quotes and a leading $HOME. With home /home/u, "$HOME/Downloads" gives /home/u/Downloads. The
  // last usable line wins, as repeated assignments would in a shell.
  std::istringstream lines{std::string(text)};
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.empty() || l.front() == '#' || !l.starts_with(key)) continue;
    l.remove_prefix(key.size());
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    // Requiring "=" right after the key rejects longer names that merely begin with it.
    if (l.empty() || l.front() != '=') continue;
    l.remove_prefix(1);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) {
      l.remove_suffix(1);
    }
    if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
    std::string value;
    if (l.starts_with("$HOME/")) {
      // Without a home directory this line says nothing, and a value found earlier stands.
      if (home.empty()) continue;
      // Dropping the 5 characters of $HOME keeps the slash that joins the two parts.
      value = std::string(home) + std::string(l.substr(5));
    } else if (l == "$HOME") {
      value = std::string(home);
    } else if (l.starts_with("/")) {
      value = std::string(l);
    } else {
      // Relative values are ignored, since there is no telling what they would be relative to.
      continue;
    }
    found = std::move(value);
  }
  // "$HOME" with an unknown home directory ends up as an empty value, which is reported as not
  // found.
  if (found && found->empty()) return std::nullopt;
  return found;
}

std::optional<std::string> download_start_dir() {
  const std::string home = core::home_dir();
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (!home.empty()) {
    config = home + "/.config";
  }
  if (!config.empty()) {
    // A file that cannot be opened leaves the text empty, so no folder is found and the home
    // directory is used.
    std::ifstream in(config + "/user-dirs.dirs");
    std::ostringstream text;
    text << in.rdbuf();
    if (auto dir = user_dir_from_text(text.str(), "XDG_DOWNLOAD_DIR", home)) return dir;
  }
  if (!home.empty()) return home;
  return std::nullopt;
}

}  // namespace zelvo::files
