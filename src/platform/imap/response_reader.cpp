#include "platform/imap/response_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/imap/parser.h"

namespace zelvo::platform::imap {

namespace {

constexpr size_t kMinRead = 16 * 1024;
// A literal's announced size is only a claim of the server: room for it is made in steps no
// larger than this, and grows further only as its bytes arrive.
constexpr size_t kMaxReserve = 16 * 1024 * 1024;

}  // namespace

ImapResult<Response> ResponseReader::next() {
  auto r = read(std::nullopt);
  if (!r.ok()) {
    return r.take_error();
  }
  return std::move(**r);
}

ImapResult<std::optional<Response>> ResponseReader::next_until(net::TimePoint until) {
  return read(until);
}

void ResponseReader::make_room(size_t wanted) {
  if (buf_.size() - end_ >= wanted) {
    return;
  }
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buf_.size() - end_ < wanted) {
    buf_.resize(std::max(buf_.size() * 2, end_ + wanted));
  }
}

ImapResult<std::optional<Response>> ResponseReader::read(std::optional<net::TimePoint> until) {
  for (;;) {
    std::string_view pending(buf_.data() + start_, end_ - start_);
    auto framed = framer_.scan(pending);
    if (!framed.ok()) {
      return framed.take_error();
    }
    if (*framed) {
      size_t length = **framed;
      auto parsed = parse_response(pending.substr(0, length));
      start_ += length;
      if (start_ == end_) {
        start_ = end_ = 0;
      }
      if (!parsed.ok()) {
        return parsed.take_error();
      }
      return std::optional<Response>(std::move(*parsed));
    }
    size_t missing = framer_.literal_missing(end_ - start_);
    make_room(std::clamp(missing, kMinRead, kMaxReserve));
    char* into = buf_.data() + end_;
    size_t room = buf_.size() - end_;
    if (until) {
      auto got = stream_.read_some_until(into, room, *until);
      if (!got.ok()) {
        return net::unexpected(error_from_net(got.error()));
      }
      if (!*got) {
        return std::optional<Response>();
      }
      end_ += **got;
    } else {
      auto got = stream_.read_some(into, room);
      if (!got.ok()) {
        return net::unexpected(error_from_net(got.error()));
      }
      end_ += *got;
    }
  }
}

}  // namespace zelvo::platform::imap
