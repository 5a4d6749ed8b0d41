#include "platform/imap/response_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/imap/parser.h"

namespace zelvo::platform::imap {

namespace {

constexpr size_t kMinRead = 16 * 1024;
// A literal's announced size is only a claim of the server: room for it is made in steps no
// larger than this, and grows further only as its bytes arrive.
constexpr size_t kMaxReserve = 16 * 1024 * 1024;
// Room for lines of unknown length doubles with the response up to steps of this size.
constexpr size_t kLineStep = 1024 * 1024;
// A buffer larger than this is given back once the responses in it have been read.
constexpr size_t kKeepCapacity = 256 * 1024;

}  // namespace

ResponseReader::~ResponseReader() {
  std::free(buf_);
}

ImapResult<Response> ResponseReader::next() {
  auto r = read(std::nullopt);
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return std::move(**r);
}

ImapResult<std::optional<Response>> ResponseReader::next_until(net::TimePoint until) {
  return read(until);
}

void ResponseReader::resize_to(size_t capacity) {
  if (capacity == 0) {
    std::free(buf_);
    buf_ = nullptr;
    cap_ = 0;
    return;
  }
  void* moved = std::realloc(buf_, capacity);
  if (moved == nullptr) {
    throw std::bad_alloc();
  }
  buf_ = static_cast<char*>(moved);
  cap_ = capacity;
}

// Room for `wanted` more bytes. `exact` when the response is known to need that much (the rest of
// a literal): the buffer then grows by no more. Otherwise it grows with the lines read since the
// response's last literal, so that a long line is not read in many small steps and the few bytes
// after a large literal do not double the buffer.
void ResponseReader::make_room(size_t wanted, bool exact) {
  if (cap_ - end_ >= wanted) {
    return;
  }
  if (start_ > 0) {
    std::memmove(buf_, buf_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (cap_ - end_ < wanted) {
    const size_t lines = end_ - std::min(literal_end_, end_);
    resize_to(end_ + (exact ? wanted : std::max(wanted, std::min(lines, kLineStep))));
  }
}

// Gives a large buffer back once little or nothing of it is left unread: an idle session keeps no
// room made for a large response.
void ResponseReader::shrink_when_drained() {
  const size_t rest = end_ - start_;
  if (cap_ <= kKeepCapacity || rest > kMinRead) {
    return;
  }
  if (start_ > 0) {
    std::memmove(buf_, buf_ + start_, rest);
    start_ = 0;
    end_ = rest;
  }
  resize_to(rest == 0 ? 0 : kMinRead);
}

ImapResult<std::optional<Response>> ResponseReader::read(std::optional<net::TimePoint> until) {
  for (;;) {
    std::string_view pending(buf_ + start_, end_ - start_);
    auto framed = framer_.scan(pending, limits_.max_literal);
    if (!framed.ok()) {
      return std::move(framed).take_error();
    }
    if (!*framed && framer_.text_bytes(pending.size()) > limits_.max_text) {
      return imap_error(ErrorKind::Parse, "response longer than " +
                                              std::to_string(limits_.max_text) +
                                              " bytes outside its literals");
    }
    if (*framed) {
      size_t length = **framed;
      last_size_ = length;
      auto parsed = parse_response(pending.substr(0, length));
      start_ += length;
      literal_end_ = 0;
      if (start_ == end_) {
        start_ = end_ = 0;
      }
      shrink_when_drained();
      if (!parsed.ok()) {
        return std::move(parsed).take_error();
      }
      return std::optional<Response>(std::move(*parsed));
    }
    size_t missing = framer_.literal_missing(end_ - start_);
    if (missing > 0) {
      literal_end_ = end_ - start_ + missing;
    }
    make_room(std::clamp(missing, kMinRead, kMaxReserve), missing > 0);
    char* into = buf_ + end_;
    size_t room = cap_ - end_;
    if (until) {
      auto got = stream_.read_some_until(into, room, *until);
      if (!got.ok()) {
        return unexpected(error_from_net(got.error()));
      }
      if (!*got) {
        return std::optional<Response>();
      }
      end_ += **got;
    } else {
      auto got = stream_.read_some(into, room);
      if (!got.ok()) {
        return unexpected(error_from_net(got.error()));
      }
      end_ += *got;
    }
  }
}

}  // namespace zelvo::platform::imap
