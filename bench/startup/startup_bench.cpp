// Start-up to the loaded page: the program (its test build, which reports the loaded main page
// on its control channel) against a bare WebKitGTK window loading the same page. Each run starts
// in a fresh home; the two alternate so both see the same machine state. Prints the medians and
// startup_ratio (program / bare).
//
//   startup_bench <program> <bare_window> <runs>
//
// DISPLAY is taken from the environment, else from the xvfb peer of the tests.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string display() {
  if (const char* d = std::getenv("DISPLAY")) return d;
  const char* peers = std::getenv("ZELVO_PEERS_DIR");
  if (!peers) return "";
  std::ifstream in(fs::path(peers) / "xvfb" / "info");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("DISPLAY=", 0) == 0) return line.substr(8);
  }
  return "";
}

// Starts `program` in a fresh home and returns the milliseconds until a line containing
// `marker` arrives on the descriptor the child writes to (-1 when it never does).
double time_to_marker(const std::string& program, bool control_channel, const std::string& marker) {
  std::string pattern = (fs::temp_directory_path() / "zelvo-startup-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return -1;
  fs::path home = pattern;
  for (const char* d : {"data", "config", "cache", "tmp", "run"}) fs::create_directories(home / d);
  fs::permissions(home / "run", fs::perms::owner_all);

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  std::vector<std::string> env = {
      "HOME=" + home.string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_RUNTIME_DIR=" + (home / "run").string(),
      "TMPDIR=" + (home / "tmp").string(),
      "DISPLAY=" + display(),
      "GDK_BACKEND=x11",
      "NO_AT_BRIDGE=1",
      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      "ZELVO_TEST_CONTROL_FD=" + std::to_string(sv[1]),
  };
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = dup(sv[1]);
    dup2(fd, control_channel ? sv[1] : 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  close(sv[1]);
  double ms = -1;
  std::string buffer;
  auto deadline = start + std::chrono::seconds(60);
  while (ms < 0 && Clock::now() < deadline) {
    pollfd p{sv[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(sv[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.find(marker) != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(sv[0]);
  std::error_code ec;
  fs::remove_all(home, ec);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: startup_bench <program> <bare_window> <runs>\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[3]));
  std::vector<double> app, bare;
  // One unmeasured round warms the caches both sides read.
  time_to_marker(argv[1], true, "\"window\":\"main\"");
  time_to_marker(argv[2], false, "loaded");
  for (int i = 0; i < runs; ++i) {
    double a = time_to_marker(argv[1], true, "\"window\":\"main\"");
    double b = time_to_marker(argv[2], false, "loaded");
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a start did not reach its loaded page\n");
      return 1;
    }
    app.push_back(a);
    bare.push_back(b);
  }
  double a = median(app), b = median(bare);
  std::printf("startup_app_ms: %.1f\n", a);
  std::printf("startup_bare_webkit_ms: %.1f\n", b);
  std::printf("startup_ratio: %.3f\n", a / b);
  return 0;
}
