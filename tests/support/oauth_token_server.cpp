/*
 * Runs a small HTTP server on one background thread. The constructor binds and starts serve(),
 * which accepts connections and passes them one at a time to handle(); that reads a request, pairs
 * it with the next scripted reply, records it and answers. Tests work from their own thread
 * through push_reply, wait_for_requests and received, and mutex_ guards the two queues they share
 * with the server thread. The destructor wakes the thread through an eventfd and joins it before
 * closing the descriptors.
 */
#include "support/oauth_token_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zelvo::test {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%2Bb+c" becomes "a+b c": 2 * 16 + 11 is 43, the code of "+". A "%" without two hex digits
// after it is kept as it stands.
std::string form_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// `name` must be given in lower case, as it is looked up in a lower-cased copy of the head. The
// value is cut from the original at the same offsets and so keeps its case. A missing header gives
// an empty string.
std::string header_value(const std::string& head, const std::string& name) {
  std::string lower_head = head;
  for (char& c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string key = "\r\n" + name + ":";
  size_t at = lower_head.find(key);
  if (at == std::string::npos) return "";
  size_t begin = at + key.size();
  // The last header has no line break after it, since handle() cuts the head there; `end` is then
  // npos and substr takes the rest.
  size_t end = head.find("\r\n", begin);
  std::string value = head.substr(begin, end - begin);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// Splits before decoding, so an encoded "%26" stays inside its value. "a=1&b" gives ("a", "1") and
// ("b", ""), and an empty body gives no fields.
std::vector<std::pair<std::string, std::string>> decode_form(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= body.size() && !body.empty()) {
    size_t amp = body.find('&', start);
    std::string piece = body.substr(start, amp == std::string::npos ? amp : amp - start);
    size_t eq = piece.find('=');
    fields.emplace_back(form_decode(piece.substr(0, eq)),
                        eq == std::string::npos ? "" : form_decode(piece.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

OAuthTokenServer::OAuthTokenServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 here, so the kernel picks a free port, which getsockname reads back.
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "token server: " << std::strerror(errno);
    return;
  }
  port_ = ntohs(address.sin_port);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  // Started last, because serve() uses both descriptors. After a failure above there is no thread,
  // and the destructor skips what was not created.
  thread_ = std::thread([this] { serve(); });
}

OAuthTokenServer::~OAuthTokenServer() {
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
  }
  // The stop signal is seen only between connections, so this may first wait for the request in
  // hand.
  if (thread_.joinable()) thread_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string OAuthTokenServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/token";
}

void OAuthTokenServer::push_reply(Reply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

std::vector<OAuthTokenServer::Received> OAuthTokenServer::wait_for_requests(size_t count) {
  std::unique_lock lock(mutex_);
  // After the timeout the requests so far are returned, possibly fewer than `count`, so callers
  // should check the size.
  arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
  return received_;
}

std::vector<OAuthTokenServer::Received> OAuthTokenServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void OAuthTokenServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    handle(connection);
    ::close(connection);
  }
}

void OAuthTokenServer::handle(int connection) {
  // Limits each recv to five seconds, so a silent client cannot hold the only server thread for
  // good.
  timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string data;
  char buffer[4096];
  size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    // A client that leaves before the head is complete is neither recorded nor answered, and uses
    // up no scripted reply.
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  std::string head = data.substr(0, head_end);
  size_t body_length = std::strtoul(header_value(head, "content-length").c_str(), nullptr, 10);
  // Skips the four bytes of the blank line; the rest is body that arrived together with the head.
  std::string body = data.substr(head_end + 4);
  while (body.size() < body_length) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    body.append(buffer, static_cast<size_t>(n));
  }

  Received request;
  size_t space = head.find(' ');
  request.method = head.substr(0, space);
  // In "POST /token HTTP/1.1" the spaces are at 4 and 11, so the target is the 6 characters from
  // 5.
  request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  request.content_type = header_value(head, "content-type");
  request.body = body;
  request.form = decode_form(body);

  Reply reply{500, "{\"error\":\"no reply scripted\"}", "application/json"};
  {
    // Taking the reply and recording the request under one lock keeps them paired. Recording comes
    // before sending, so a waiting test may wake before the client has its answer.
    std::lock_guard lock(mutex_);
    if (!replies_.empty()) {
      reply = std::move(replies_.front());
      replies_.pop_front();
    }
    received_.push_back(std::move(request));
  }
  arrived_.notify_all();

  std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                       "\r\nContent-Type: " + reply.content_type +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + reply.body;
  std::string_view rest = answer;
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error return; SIGPIPE would end the test
    // process.
    ssize_t n = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace zelvo::test
