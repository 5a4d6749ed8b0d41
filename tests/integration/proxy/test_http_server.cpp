/*
 * Spawns the Python test server, learns its ports from the one line of JSON it prints, and turns
 * those ports into URLs for the tests. start() fills the process id, the pipe to the child's
 * standard input, the temporary directory and the ports; the destructor gives back what start()
 * had reached. The URL builders and requests() read ports that stay 0 until start() has returned
 * nullopt, so that call comes first.
 */
#include "test_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/http/http_client.h"

extern char** environ;

namespace zelvo::test {

TestHttpServer::~TestHttpServer() {
  // Closing the write end gives the child end of file on its standard input. It comes before
  // waitpid, which blocks until the child has ended.
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::optional<std::string> TestHttpServer::start(std::string source_dir) {
  if (source_dir.empty()) {
    const char* source = std::getenv("ZELVO_SOURCE_DIR");
    if (source == nullptr) return "ZELVO_SOURCE_DIR is not set: run the test through ctest";
    source_dir = source;
  }
  const std::string script = source_dir + "/tests/integration/proxy/http_test_server.py";
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelvo-http-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the writable string. dir_ is set only after
  // success, so the destructor removes only a directory made here.
  if (mkdtemp(tmpl.data()) == nullptr) return "mkdtemp failed";
  dir_ = tmpl;

  int in[2], out[2];
  // With O_CLOEXEC the child keeps only the copies that dup2 makes as 0 and 1. An inherited in[1]
  // would keep its own standard input from ever reaching end of file.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string python = "/usr/bin/python3";
  char* argv[] = {python.data(), const_cast<char*>(script.c_str()), dir_.data(), nullptr};
  const int rc = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  if (rc != 0) {
    close(out[0]);
    // posix_spawn may leave any value in pid_ on failure; -1 makes the destructor skip the wait.
    pid_ = -1;
    return "cannot start " + script;
  }

  std::string line;
  pollfd pfd{out[0], POLLIN, 0};
  // The 30 seconds apply to each wait for more bytes, not to the whole start. On timeout, end of
  // file or error the partial line goes to the parser, which then yields no object.
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0) {
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  const auto info = nlohmann::json::parse(line, nullptr, false);
  if (!info.is_object()) return "the test HTTP server did not start: " + line;
  http_port_ = info["http_port"].get<int>();
  https_port_ = info["https_port"].get<int>();
  self_signed_port_ = info["self_signed_port"].get<int>();
  ca_file_ = info["ca_file"].get<std::string>();
  return std::nullopt;
}

std::string TestHttpServer::http(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + std::string(path);
}
std::string TestHttpServer::https(std::string_view path) const {
  return "https://localhost:" + std::to_string(https_port_) + std::string(path);
}
std::string TestHttpServer::self_signed(std::string_view path) const {
  return "https://localhost:" + std::to_string(self_signed_port_) + std::string(path);
}
std::string TestHttpServer::proxy_address() const {
  // The plain HTTP port doubles as the proxy port.
  return "http://127.0.0.1:" + std::to_string(http_port_);
}

std::vector<std::string> TestHttpServer::requests() const {
  platform::http::Client client;
  platform::http::Request log_request;
  log_request.url = http("/log");
  auto reply = client.send(log_request);
  // A failed request and an unparsable log both give an empty list, so an empty result does not
  // prove that nothing was requested.
  if (!reply.ok()) return {};
  const auto log = nlohmann::json::parse(reply->body, nullptr, false);
  if (!log.is_array()) return {};
  return log.get<std::vector<std::string>>();
}

}  // namespace zelvo::test
