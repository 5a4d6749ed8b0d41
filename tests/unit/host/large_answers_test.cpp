// A large answer is read once under its own unguessable address, and one never read goes.
#include "host/large_answers.h"

#include <gtest/gtest.h>

namespace zelvo::host {
namespace {

using namespace std::chrono_literals;

TEST(LargeAnswers, EachAnswerIsReadOnceUnderItsOwnAddress) {
  LargeAnswers answers;
  const auto now = LargeAnswers::Clock::now();
  const std::string first = answers.put({"one", false}, now);
  const std::string second = answers.put({"two", true}, now);
  EXPECT_TRUE(first.starts_with(kAnswerPath));
  EXPECT_EQ(first.size(), kAnswerPath.size() + 32);
  EXPECT_NE(first, second);
  // a text value comes back marked as one
  EXPECT_EQ(answers.take(second, now), (LargeAnswer{"two", true}));
  EXPECT_EQ(answers.take(second, now), std::nullopt);
  EXPECT_EQ(answers.take(std::string(kAnswerPath) + "0123456789abcdef0123456789abcdef", now),
            std::nullopt);
  EXPECT_EQ(answers.take(first, now), (LargeAnswer{"one", false}));
}

TEST(LargeAnswers, AnAnswerNotReadInTimeIsDropped) {
  LargeAnswers answers;
  const auto now = LargeAnswers::Clock::now();
  const std::string kept = answers.put({"kept"}, now);
  const std::string late = answers.put({"late"}, now);
  EXPECT_EQ(answers.take(kept, now + LargeAnswers::kUnreadLimit), LargeAnswer{"kept"});
  EXPECT_EQ(answers.take(late, now + LargeAnswers::kUnreadLimit + 1s), std::nullopt);
}

}  // namespace
}  // namespace zelvo::host
