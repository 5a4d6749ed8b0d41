/*
 * Runs a small HTTP/1.1 server on a loopback port and answers with whatever the test's handler
 * returns. The constructor opens the socket and starts one thread, which takes connections one
 * after another, reads a single request from each, records it, calls the handler and closes the
 * connection. The handler therefore runs on that thread, not on the test's. The list of recorded
 * requests is shared by both threads and guarded by mutex_. The destructor wakes the thread
 * through an eventfd and waits for it before the descriptors are closed.
 */
#include "unit/dav/test_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace zelvo::test {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const char* reason(int status) {
  static const std::map<int, const char*> kReasons = {{200, "OK"},
                                                      {201, "Created"},
                                                      {204, "No Content"},
                                                      {207, "Multi-Status"},
                                                      {301, "Moved Permanently"},
                                                      {302, "Found"},
                                                      {400, "Bad Request"},
                                                      {401, "Unauthorized"},
                                                      {403, "Forbidden"},
                                                      {404, "Not Found"},
                                                      {412, "Precondition Failed"},
                                                      {500, "Internal Server Error"}};
  auto it = kReasons.find(status);
  return it == kReasons.end() ? "Status" : it->second;
}

// Appends what one read delivers, at most 16384 bytes. False means ten seconds without data, an
// error or the end of the stream; the time limit keeps a silent client from blocking the only
// thread.
bool read_some(int fd, std::string& buffer) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return false;
  char chunk[16384];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

void write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take just a part of the data, hence the loop. MSG_NOSIGNAL turns a connection the
    // client has already closed into an error; without it SIGPIPE could end the whole test
    // process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Names are compared without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> HttpRequest::header(const std::string& name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, so servers can run side by side; getsockname below
  // reads which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "test HTTP server cannot listen: " << std::strerror(errno);
    return;
  }
  port_ = ntohs(addr.sin_port);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  // The thread starts last, because serve() uses both descriptors from its first step.
  thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
  if (stop_fd_ >= 0) {
    const uint64_t one = 1;
    (void)::write(stop_fd_, &one, sizeof one);
  }
  // The join has to come before the closes, or the thread could poll descriptors that are closed
  // or already reused.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

std::string TestHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> TestHttpServer::requests() {
  std::lock_guard lock(mutex_);
  // The caller gets a copy, which stays valid while the thread goes on recording.
  return requests_;
}

void TestHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void TestHttpServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The stop signal is looked at before the listener, so a connection still waiting at shutdown
    // isn't served.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Every early return in handle() leads back to the close below, so handle() doesn't close the
    // connection itself.
    handle(connection);
    ::close(connection);
  }
}

void TestHttpServer::handle(int connection) {
  std::string buffer;
  size_t head_end = std::string::npos;
  // The head may arrive in pieces, and the last piece may already hold the start of the body.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_some(connection, buffer)) return;
  }
  HttpRequest request;
  const std::string head = buffer.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const size_t first = request_line.find(' ');
  const size_t second = request_line.find(' ', first + 1);
  request.method = request_line.substr(0, first);
  // For "GET /cal/ HTTP/1.1" the blanks are at 3 and 9, so the target is the 5 characters from
  // position 4.
  request.target = request_line.substr(first + 1, second - first - 1);
  size_t content_length = 0;
  // line_end stands on the CRLF before the next header line. The last header has none after it in
  // head, so next becomes npos and the loop ends; a request without headers skips the loop.
  while (line_end != std::string::npos && line_end < head.size()) {
    const size_t next = head.find("\r\n", line_end + 2);
    const std::string line = head.substr(
        line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      request.headers.emplace_back(line.substr(0, colon), value);
      if (lower(line.substr(0, colon)) == "content-length") content_length = std::stoul(value);
    }
    line_end = next;
  }
  request.body = buffer.substr(head_end + 4);
  // Without a Content-Length the body is just what came along with the head.
  while (request.body.size() < content_length) {
    if (!read_some(connection, request.body)) return;
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is sent, so a client that has its answer finds the request in
    // requests(). The lock is released before the handler runs.
    requests_.push_back(request);
  }
  const HttpReply reply = handler_(request);
  // A handler returns status 0 to have the connection closed without any answer.
  if (reply.status == 0) return;
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                    "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                    "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n" + reply.body;
  write_all(connection, out);
}

}  // namespace zelvo::test
