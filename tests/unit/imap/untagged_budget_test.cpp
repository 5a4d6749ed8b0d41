// The memory a flood of untagged responses takes while one command keeps them: however they are
// made, it stays within the budget (ResponseLimits::max_kept) until the session gives up. Every
// allocation of this test program is counted, so the peak is what the kept responses really took.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "platform/imap/session.h"
#include "unit/imap/scripted_stream.h"

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const size_t live = g_live += malloc_usable_size(p);
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void released(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  return counted(size);
}
void* operator new[](size_t size) {
  return counted(size);
}
void operator delete(void* p) noexcept {
  released(p);
}
void operator delete[](void* p) noexcept {
  released(p);
}
void operator delete(void* p, size_t) noexcept {
  released(p);
}
void operator delete[](void* p, size_t) noexcept {
  released(p);
}

namespace zelvo::platform::imap {
namespace {

TEST(UntaggedBudget, AFloodOfAnyKindOfResponseStaysWithinTheBudget) {
  constexpr size_t kBudget = 1 << 20;
  struct Row {
    const char* what;
    std::string response;
  };
  const Row rows[] = {
      {"EXISTS (nothing but its slot)", "* 1 EXISTS\r\n"},
      {"FETCH of flags (lists of values)", "* 5 FETCH (UID 7 FLAGS (\\Seen \\Flagged $Junk))\r\n"},
      {"status text (strings past their inline room)", "* OK " + std::string(100, 'x') + "\r\n"},
      {"a response code with arguments", "* OK [PERMANENTFLAGS (\\Seen \\Draft \\*)] ok\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string flood;
    while (flood.size() < 8 * kBudget) flood += row.response;
    auto stream = std::make_unique<ScriptedStream>(
        std::vector<Step>{{Step::Client, "A1 NOOP\r\n"}, {Step::Server, flood}});
    Session session(std::move(stream));
    session.set_limits(ResponseLimits{.max_kept = kBudget});
    flood.clear();
    flood.shrink_to_fit();
    const size_t before = g_live.load();
    g_peak = before;
    auto r = session.run("NOOP");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(),
              "parse: more than " + std::to_string(kBudget) + " bytes of untagged responses");
    // Beside the kept responses: the one being parsed and the error's text.
    const size_t grown = g_peak.load() - before;
    EXPECT_LE(grown, kBudget + 16 * 1024) << "peak " << grown << " bytes";
  }
}

}  // namespace
}  // namespace zelvo::platform::imap
