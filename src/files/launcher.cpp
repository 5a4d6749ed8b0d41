/*
 * Opens a target in two ways: by walking a chain of desktop launchers, or by starting one named
 * program on a file. For the chain, the WSL test and the current directory shape the list, and the
 * first launcher that starts is waited for and gives the result, so the call blocks until it
 * exits. A named program is left running, and a detached thread waits for it. Both ways build a
 * null-terminated argument vector from a LaunchCommand, which must stay alive until the spawn
 * returns.
 */
#include "files/launcher.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/io.h"

extern char** environ;

namespace zelvo::files {
namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 0x7F could give.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // Copies the stream to its end without asking for a size, which matters for files under /proc,
  // as they report size 0.
  out << in.rdbuf();
  return out.str();
}

// A target that starts with "-" is passed as "./-..." so that no launcher reads it as an option.
std::string not_an_option(std::string target) {
  if (!target.empty() && target.front() == '-') target.insert(0, "./");
  return target;
}

// `path` relative to `base`, both absolute, by their components.
std::string relative_to(std::string_view path, std::string_view base) {
  const std::filesystem::path p(path), b(base);
  // Purely textual, with no look at the disk: /home/u/a.txt relative to /home/u/docs gives
  // ../a.txt.
  const std::filesystem::path relative =
      p.lexically_normal().lexically_relative(b.lexically_normal());
  // An empty result means no relative form exists, and the path is then used as it was given.
  return relative.empty() ? std::string(path) : relative.string();
}

// For messages alone: quotes and backslashes get a backslash in front so that the argument's
// borders stay readable. Programs receive the raw arguments.
std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string exit_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    // sigabbrev_np gives the name without "SIG" and null for a number it does not know: 9 prints
    // as "signal: 9 (SIGKILL)".
    return name != nullptr ? fmt::format("signal: {} (SIG{})", sig, name)
                           : fmt::format("signal: {}", sig);
  }
  return fmt::format("wait status: {}", status);
}

// The pointers lead into the command's own strings, so the command must outlive the vector and
// stay unchanged. It is taken as non-const because posix_spawn wants char pointers.
std::vector<char*> argv_of(LaunchCommand& command) {
  std::vector<char*> argv{command.program.data()};
  for (auto& arg : command.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::vector<LaunchCommand> launcher_chain(std::string_view target, bool under_wsl,
                                          std::string_view current_dir) {
  const std::string plain(target);
  std::vector<LaunchCommand> chain;
  if (under_wsl) {
    std::string wsl_target = plain;
    // URLs and relative paths do not start with "/" and pass unchanged, as does everything when
    // the current directory is unknown.
    if (!plain.empty() && plain.front() == '/' && !current_dir.empty()) {
      wsl_target = relative_to(plain, current_dir);
    }
    chain.push_back({"wslview", {not_an_option(wsl_target)}});
  }
  chain.push_back({"xdg-open", {not_an_option(plain)}});
  chain.push_back({"gio", {"open", not_an_option(plain)}});
  chain.push_back({"gnome-open", {not_an_option(plain)}});
  chain.push_back({"kde-open", {not_an_option(plain)}});
  return chain;
}

bool wsl_from_kernel_texts(std::optional<std::string> osrelease, std::optional<std::string> version,
                           bool in_container) {
  // A container on a WSL host sees the host's kernel texts, so they are not consulted there.
  if (in_container) return false;
  if (osrelease && !osrelease->empty()) {
    // Removes the line end of the /proc text. The character goes whatever it is: "microsoft"
    // without a line end would no longer match here and would leave the decision to the version
    // text.
    osrelease->pop_back();
    if (lower(*osrelease).find("microsoft") != std::string::npos) return true;
  }
  return version && lower(*version).find("microsoft") != std::string::npos;
}

bool running_under_wsl() {
  // A function-local static is initialised once, even with several threads calling, so the files
  // are read a single time.
  static const bool under_wsl = [] {
    bool in_container = std::filesystem::exists("/.dockerenv");
    if (!in_container) {
      auto cgroup = read_text("/proc/self/cgroup");
      in_container = cgroup && cgroup->find("docker") != std::string::npos;
    }
    return wsl_from_kernel_texts(read_text("/proc/sys/kernel/osrelease"),
                                 read_text("/proc/version"), in_container);
  }();
  return under_wsl;
}

std::string describe_command(const LaunchCommand& command) {
  std::string out = in_quotes(command.program);
  for (const auto& arg : command.args) out += " " + in_quotes(arg);
  return out;
}

Status open_with_default_app(const std::string& target) {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  std::string last_error = "no launcher to try";
  for (LaunchCommand command : launcher_chain(target, running_under_wsl(), cwd)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) {
      // The child's three standard streams are opened on /dev/null, so a launcher can neither wait
      // for input nor write into our output.
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    std::vector<char*> argv = argv_of(command);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno, hence rc goes into
    // the message.
    const int rc =
        posix_spawnp(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      last_error = os_error_text(rc);
      // Only a launcher that could not be started, for instance one not installed, passes the turn
      // to the next.
      continue;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // A launcher that ran and failed ends the search: it may have shown something to the user
    // already, and another attempt could open the target twice.
    return err(fmt::format("open failed: Launcher {} failed with {}", describe_command(command),
                           exit_status_text(status)));
  }
  return err(fmt::format("open failed: {}", last_error));
}

Status start_program_on(const std::string& program, const std::string& file) {
  LaunchCommand command{program, {not_an_option(file)}};
  std::vector<char*> argv = argv_of(command);
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, command.program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return err(os_error_text(rc));
  // The program runs on its own; a thread collects its exit so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    // The pid is captured by value because the function returns long before the wait may end; an
    // interrupted wait is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace zelvo::files
