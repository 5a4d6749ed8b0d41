// What a hostile or broken server can do to a mail operation, against a scripted TLS server: an
// endless line, a flood of untagged responses (kept by the command, or passed over while data
// keeps coming), silence after connecting or after logging in, and a literal that is announced and
// never sent or too large to be a message. Each operation fails within its limit with the text that
// names what happened, and the process's peak memory stays within a bound far below what the
// server sent.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "mail/imap/adapter.h"
#include "mail/imap/adapter_detail.h"
#include "mail/imap/pool_registry.h"
#include "support/hostile_imap_server.h"
#include "support/peers.h"

namespace zelvo::mail {
namespace {

// ThreadSanitizer keeps shadow memory for every byte a case touches, so under it the peak says
// nothing of what the reader holds: there only the errors and the times are checked.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPeakIsOurs = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kPeakIsOurs = false;
#else
constexpr bool kPeakIsOurs = true;
#endif
#else
constexpr bool kPeakIsOurs = true;
#endif

using namespace std::chrono_literals;
using Behaviour = test::HostileImapServer::Behaviour;
namespace imap = platform::imap;

// The process's peak resident size in bytes since the last reset_peak().
size_t peak_resident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

// Starts measuring the peak anew (Linux: "5" to clear_refs resets VmHWM to the current size).
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

size_t resident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override { test::use_test_ca(); }
  void TearDown() override { close_pool(id); }

  ImapAdapter adapter(const test::HostileImapServer& server,
                      std::chrono::steady_clock::duration limit) {
    records::AccountConfig a;
    a.id = id;
    a.imap_host = "localhost";
    a.imap_port = server.port();
    a.username = "user";
    a.password = "secret";
    return ImapAdapter(a, limit);
  }

  std::string id =
      "hostile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(HostileServer, EachCaseFailsWithinItsLimitAndMemoryStaysBounded) {
  struct Row {
    const char* what;
    Behaviour behaviour;
    std::chrono::seconds limit;  // per attempt; long where a memory cap must end it first
    std::string error;
  };
  const std::string parse_after_retry = " (after retry)";
  const std::vector<Row> rows = {
      {"an endless line", Behaviour::EndlessLine, 60s,
       "parse: response longer than " + std::to_string(imap::kMaxResponseTextBytes) +
           " bytes outside its literals (after retry)"},
      {"untagged responses without end", Behaviour::UntaggedFlood, 60s,
       "parse: more than " + std::to_string(imap::kMaxKeptBytes) +
           " bytes of untagged responses (after retry)"},
      {"untagged responses the fetch passes over, for ever", Behaviour::FloodDuringFetch, 2s,
       "IMAP op timed out after retry"},
      {"silence after connecting", Behaviour::SilentAfterConnect, 2s, kCheckoutTimedOut},
      {"silence after logging in", Behaviour::SilentAfterLogin, 2s,
       "IMAP op timed out after retry"},
      {"a literal announced and not sent", Behaviour::LiteralNotSent, 2s,
       "IMAP op timed out after retry"},
      {"a literal larger than any message", Behaviour::HugeLiteral, 60s,
       "parse: literal of 4000000000 bytes is larger than the limit of " +
           std::to_string(imap::kMaxLiteralBytes) + " (after retry)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::HostileImapServer server(row.behaviour);
    ImapAdapter a = adapter(server, row.limit);
    const size_t before = resident();
    reset_peak();
    const auto start = std::chrono::steady_clock::now();
    auto fetched = a.run_with_retry([&](imap::Session& s) {
      return fetch_message(s, "get_attachment", "INBOX", "1", "BODY.PEEK[]");
    });
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(), row.error);
    // Two attempts at most, each within its limit (plus room for a loaded machine).
    EXPECT_LT(took, 2 * row.limit + 5s);
    const size_t grown = peak_resident() - std::min(before, peak_resident());
    if (kPeakIsOurs) {
      EXPECT_LT(grown, size_t{400} << 20) << "peak grew by " << (grown >> 20) << " MiB";
    }
    close_pool(id);
  }
}

TEST_F(HostileServer, CommandsWaitingForSilentPooledSessionsSpendTheirOwnLimit) {
  test::HostileImapServer server(Behaviour::SilentAfterLogin);
  const auto limit = 2s;
  ImapAdapter a = adapter(server, limit);
  std::vector<std::future<std::pair<Status, std::chrono::steady_clock::duration>>> runs;
  for (int i = 0; i < 6; ++i) {
    runs.push_back(std::async(std::launch::async, [&] {
      const auto start = std::chrono::steady_clock::now();
      Status r = a.run_with_retry([](imap::Session& s) { return s.noop(); });
      return std::pair(std::move(r), std::chrono::steady_clock::now() - start);
    }));
  }
  int waited_out = 0;
  for (auto& run : runs) {
    auto [r, took] = run.get();
    ASSERT_FALSE(r.ok());
    if (r.error() == kCheckoutTimedOut) {
      ++waited_out;
    } else {
      EXPECT_EQ(r.error(), "IMAP op timed out after retry");
    }
    // The wait for a session counts against the command's own limit, so none takes longer than
    // two attempts, however long the others hold the sessions.
    EXPECT_LT(took, 2 * limit + 3s);
  }
  EXPECT_GT(waited_out, 0) << "three sessions served six commands; some waited past their limit";
}

}  // namespace
}  // namespace zelvo::mail
