// A stream that plays a server from a script, for tests of the IMAP client without a network:
// server steps are read by the client in order, client steps are what the client must write next.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/stream.h"

namespace zelvo::platform::imap {

struct Step {
  enum Who { Server, Client, Stall };
  Who who;
  std::string bytes;
  size_t chunk = 0;  // Server: the largest piece one read hands out (0: all at once)
};

// Client steps must be written before the server steps after them can be read; a read while the
// client still owes a step fails as a time-out would. After the script ends, reads find the
// connection closed. A Stall step makes one read_some_until run out of time.
class ScriptedStream final : public net::Stream {
 public:
  explicit ScriptedStream(std::vector<Step> script) : script_(std::move(script)) {}
  ~ScriptedStream() override {
    if (!closed_) {
      for (size_t i = next_; i < script_.size(); ++i) {
        EXPECT_NE(script_[i].who, Step::Client) << "the client never wrote: " << script_[i].bytes;
      }
    }
  }

  void set_deadline(net::TimePoint d) override { deadline_ = d; }
  net::TimePoint deadline() const override { return deadline_; }

  net::NetResult<size_t> read_some(char* buf, size_t capacity) override {
    auto r = read_some_until(buf, capacity, net::TimePoint::max());
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    if (!*r) {
      closed_ = true;
      timed_out_ = true;
      return net::net_error(net::NetErrorKind::Timeout, "timed out");
    }
    return **r;
  }

  net::NetResult<std::optional<size_t>> read_some_until(char* buf, size_t capacity,
                                                        net::TimePoint) override {
    if (closed_) {
      return net::net_error(net::NetErrorKind::Closed, "closed");
    }
    if (next_ >= script_.size()) {
      closed_ = true;
      return net::net_error(net::NetErrorKind::Closed, "connection closed by the server");
    }
    Step& s = script_[next_];
    if (s.who == Step::Stall) {
      ++next_;
      return std::optional<size_t>();
    }
    if (s.who == Step::Client) {
      closed_ = true;
      timed_out_ = true;
      return net::net_error(net::NetErrorKind::Timeout, "timed out waiting for: " + s.bytes);
    }
    size_t n = std::min({capacity, s.bytes.size() - offset_, s.chunk ? s.chunk : SIZE_MAX});
    std::memcpy(buf, s.bytes.data() + offset_, n);
    offset_ += n;
    if (offset_ == s.bytes.size()) {
      ++next_;
      offset_ = 0;
    }
    return std::optional<size_t>(n);
  }

  net::NetResult<void> write_all(std::string_view data) override {
    if (closed_) {
      return net::net_error(net::NetErrorKind::Closed, "closed");
    }
    written_.append(data);
    pending_.append(data);
    while (next_ < script_.size() && script_[next_].who == Step::Client) {
      const std::string& want = script_[next_].bytes;
      size_t n = std::min(want.size(), pending_.size());
      if (pending_.compare(0, n, want, 0, n) != 0) {
        ADD_FAILURE() << "the client wrote\n" << pending_ << "\nwhere the script expects\n" << want;
        pending_.clear();
        return {};
      }
      if (pending_.size() < want.size()) {
        return {};
      }
      pending_.erase(0, want.size());
      ++next_;
    }
    if (!pending_.empty()) {
      ADD_FAILURE() << "the client wrote unexpected bytes: " << pending_;
      pending_.clear();
    }
    return {};
  }

  void close() override { closed_ = true; }
  bool is_open() const override { return !closed_; }
  bool timed_out() const override { return timed_out_; }

  const std::string& written() const { return written_; }

 private:
  std::vector<Step> script_;
  size_t next_ = 0;
  size_t offset_ = 0;
  std::string written_;
  std::string pending_;
  net::TimePoint deadline_ = net::TimePoint::max();
  bool closed_ = false;
  bool timed_out_ = false;
};

}  // namespace zelvo::platform::imap
