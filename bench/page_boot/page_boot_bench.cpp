// Start to the interactive login view: the program (its test build carrying the web client, driven
// through its control channel) against a bare WebKitGTK window that serves the same page from the
// same asset table without the bridge. Both measure in the page the moment the login view's root
// element exists and one more frame was drawn, in wall-clock time from the moment the process was
// started. Each run starts in a fresh home; the two alternate so both see the same machine state.
//
//   page_boot_bench <program> <bare_window> <runs>
//
// DISPLAY is taken from the environment, else from the xvfb peer of the tests; the program's
// keyring requests go to the keyring peer's bus when it runs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "interactive_script.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string peer_value(const std::string& peer, const std::string& key) {
  const char* peers = std::getenv("ZELVO_PEERS_DIR");
  if (!peers) return "";
  std::ifstream in(fs::path(peers) / peer / "info");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

std::string display() {
  if (const char* d = std::getenv("DISPLAY")) return d;
  return peer_value("xvfb", "DISPLAY");
}

// A session bus for the program's keyring requests: the test keyring's when it runs, else one
// that does not exist, so that nothing is started on demand.
std::string session_bus() {
  std::string bus = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
  return bus.empty() ? "unix:path=/nonexistent/zelvo-page-boot-bench" : bus;
}

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Child {
  pid_t pid = -1;
  int fd = -1;  // the control channel (program) or its standard output (bare window)
  fs::path home;
  double started_epoch_ms = 0;
  std::string buffer;

  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
    std::error_code ec;
    if (!home.empty()) fs::remove_all(home, ec);
  }

  // The next line the child writes, or nothing once `deadline` passed or the child closed it.
  std::optional<std::string> line(Clock::time_point deadline) {
    for (;;) {
      size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
};

// Starts `program` in a fresh home; with `control` its control channel is the child's descriptor,
// else its standard output.
bool start(Child& c, const std::string& program, bool control) {
  std::string pattern = (fs::temp_directory_path() / "zelvo-page-boot-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  c.home = pattern;
  for (const char* d : {"data", "config", "cache", "tmp", "run"})
    fs::create_directories(c.home / d);
  fs::permissions(c.home / "run", fs::perms::owner_all);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  std::vector<std::string> env = {
      "HOME=" + c.home.string(),
      "XDG_DATA_HOME=" + (c.home / "data").string(),
      "XDG_CONFIG_HOME=" + (c.home / "config").string(),
      "XDG_CACHE_HOME=" + (c.home / "cache").string(),
      "XDG_RUNTIME_DIR=" + (c.home / "run").string(),
      "TMPDIR=" + (c.home / "tmp").string(),
      "DISPLAY=" + display(),
      "GDK_BACKEND=x11",
      "NO_AT_BRIDGE=1",
      "DBUS_SESSION_BUS_ADDRESS=" + session_bus(),
      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      "ZELVO_TEST_CONTROL_FD=" + std::to_string(sv[1]),
  };
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  c.started_epoch_ms = epoch_ms();
  c.pid = fork();
  if (c.pid == 0) {
    int fd = dup(sv[1]);
    dup2(fd, control ? sv[1] : 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  close(sv[1]);
  c.fd = sv[0];
  return c.pid > 0;
}

// Milliseconds from start to the interactive login view in the program, or -1.
double program_run(const std::string& program) {
  Child c;
  if (!start(c, program, true)) return -1;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  bool asked = false;
  while (auto l = c.line(deadline)) {
    nlohmann::json m = nlohmann::json::parse(*l, nullptr, false);
    if (!asked && m.value("event", "") == "loaded" && m.value("window", "") == "main") {
      std::string req = nlohmann::json{{"id", 1},
                                       {"op", "eval"},
                                       {"window", "main"},
                                       {"js", zelvo::bench::kInteractiveScript}}
                            .dump() +
                        "\n";
      if (write(c.fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) return -1;
      asked = true;
    } else if (m.value("id", 0) == 1) {
      if (!m.value("ok", false) || !m["value"].is_number()) {
        std::fprintf(stderr, "program: %s\n", l->c_str());
        return -1;
      }
      return m["value"].get<double>() - c.started_epoch_ms;
    }
  }
  return -1;
}

// Milliseconds from start to the interactive login view in the bare window, or -1.
double bare_run(const std::string& bare_window) {
  Child c;
  if (!start(c, bare_window, false)) return -1;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (auto l = c.line(deadline)) {
    if (l->rfind("interactive ", 0) == 0) return std::stod(l->substr(12)) - c.started_epoch_ms;
    if (*l == "failed") return -1;
  }
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: page_boot_bench <program> <bare_window> <runs>\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[3]));
  std::vector<double> app, bare;
  // One unmeasured round warms the caches both sides read.
  program_run(argv[1]);
  bare_run(argv[2]);
  for (int i = 0; i < runs; ++i) {
    double a = program_run(argv[1]);
    double b = bare_run(argv[2]);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a start did not reach the interactive login view\n");
      return 1;
    }
    app.push_back(a);
    bare.push_back(b);
  }
  double a = median(app), b = median(bare);
  std::printf("page_boot_app_ms: %.1f\n", a);
  std::printf("page_boot_bare_webkit_ms: %.1f\n", b);
  std::printf("page_boot_ratio: %.3f\n", a / b);
  return 0;
}
