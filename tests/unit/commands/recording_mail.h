// A mail backend that writes down each call it gets, with its arguments, and answers with canned
// results; a gate lets a test hold an operation open.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_backends.h"

namespace zelvo::test {

// Operations note their call first, which may block at the gate, and then answer with the failure
// or the canned result. The mutex guards the noted calls and the gate but not the public fields,
// so a test sets those before it starts any command on another thread.
class RecordingMail : public FakeMail {
 public:
  std::vector<mail::MailboxInfo> mailboxes;
  std::vector<mail::MessageSummary> summaries;
  std::string failure;  // when set, every operation fails with it

  Result<std::vector<mail::MailboxInfo>> list_mailboxes() override {
    // Noted before the failure is looked at, so failing calls are recorded too.
    note("list_mailboxes()");
    if (!failure.empty()) return err(failure);
    return mailboxes;
  }
  Result<std::vector<mail::MessageSummary>> list_messages(const std::string& mailbox,
                                                          const std::optional<std::string>& since,
                                                          uint32_t limit) override {
    note(fmt::format("list_messages({}, {}, {})", mailbox, since.value_or("none"), limit));
    if (!failure.empty()) return err(failure);
    return summaries;
  }
  Result<std::vector<mail::MessageSummary>> search_messages(
      const std::string& query, const std::optional<std::string>& field,
      const std::optional<std::string>& mailbox) override {
    // Quotes tell an empty field, written "", from an absent one, written none. The mailbox stands
    // in brackets: [Sent] when given, [] when absent.
    note(fmt::format("search_messages({}, {}, {})", query, field ? "\"" + *field + "\"" : "none",
                     mailbox ? "[" + *mailbox + "]" : "[]"));
    if (!failure.empty()) return err(failure);
    return summaries;
  }
  Result<std::string> get_hierarchy_delimiter() override {
    note("get_hierarchy_delimiter()");
    if (!failure.empty()) return err(failure);
    return std::string(".");
  }
  Status set_flags(const std::string& mailbox, const std::string& uid,
                   const std::vector<std::string>& flags) override {
    // Lists are joined with commas and no spaces inside brackets: Seen and $Label1 give
    // [Seen,$Label1], and an empty list gives [].
    return done(fmt::format("set_flags({}, {}, [{}])", mailbox, uid, fmt::join(flags, ",")));
  }
  Status set_flags_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                         const std::vector<std::string>& flags) override {
    return done(fmt::format("set_flags_batch({}, [{}], [{}])", mailbox, fmt::join(uids, ","),
                            fmt::join(flags, ",")));
  }
  Status delete_message(const std::string& mailbox, const std::string& uid) override {
    return done(fmt::format("delete_message({}, {})", mailbox, uid));
  }
  Status delete_messages_batch(const std::string& mailbox,
                               const std::vector<std::string>& uids) override {
    return done(fmt::format("delete_messages_batch({}, [{}])", mailbox, fmt::join(uids, ",")));
  }
  Status move_message(const std::string& mailbox, const std::string& uid,
                      const std::string& target) override {
    return done(fmt::format("move_message({}, {}, {})", mailbox, uid, target));
  }
  Status move_messages_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                             const std::string& target) override {
    return done(
        fmt::format("move_messages_batch({}, [{}], {})", mailbox, fmt::join(uids, ","), target));
  }
  Status copy_messages_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                             const std::string& target) override {
    return done(
        fmt::format("copy_messages_batch({}, [{}], {})", mailbox, fmt::join(uids, ","), target));
  }
  Status create_mailbox(const std::string& path) override {
    return done(fmt::format("create_mailbox({})", path));
  }
  Status delete_mailbox(const std::string& path, bool recursive) override {
    // fmt writes the flag as true or false, the words the tests compare with.
    return done(fmt::format("delete_mailbox({}, {})", path, recursive));
  }
  Status rename_mailbox(const std::string& from, const std::string& to) override {
    return done(fmt::format("rename_mailbox({}, {})", from, to));
  }

  // Returns a copy made under the lock, so a test can inspect it while other threads go on noting
  // calls.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // While closed, every operation waits after noting its call.
  void close_gate() {
    std::lock_guard lock(mutex_);
    // Affects calls noted from now on; an operation that has already passed the gate runs to its
    // end.
    gate_open_ = false;
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    // Wakes every waiter, since several operations may be held at once and wait_calls sleeps on
    // the same condition variable.
    cv_.notify_all();
  }
  // Waits until `n` calls were noted.
  bool wait_calls(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The count covers the object's whole life, not just calls made after this one. Returns false
    // if the timeout passes first, so a stuck test fails instead of hanging here.
    return cv_.wait_for(lock, timeout, [&] { return calls_.size() >= n; });
  }

 private:
  void note(std::string call) {
    // A unique_lock because the wait below has to release the mutex; otherwise open_gate could
    // never get in to end the wait.
    std::unique_lock lock(mutex_);
    calls_.push_back(std::move(call));
    // Announced before waiting at the gate, so wait_calls can return while the operation is still
    // held open.
    cv_.notify_all();
    cv_.wait(lock, [&] { return gate_open_; });
  }
  // The shared ending for operations that return no value: note, wait at the gate, then fail or
  // succeed.
  Status done(std::string call) {
    note(std::move(call));
    if (!failure.empty()) return err(failure);
    return {};
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool gate_open_ = true;
  std::vector<std::string> calls_;
};

}  // namespace zelvo::test
