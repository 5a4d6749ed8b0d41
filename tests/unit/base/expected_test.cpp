// Errors as values: what an Expected holds, how an error is passed on, and the two macros.
#include "base/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zelvo {
namespace {

enum class Kind { timeout, closed };

// An error type that is more than text, used below to show that both fields survive being passed
// on.
struct KindedError {
  Kind kind;
  std::string message;
};

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return err(std::string("not a digit: ") + c);
  return c - '0';
}

// Each macro either declares the variable or returns the error from here, so b is not parsed once
// a has failed.
Result<int> sum_of_digits(char a, char b) {
  ZELVO_ASSIGN_OR_RETURN(int first, parse_digit(a));
  ZELVO_ASSIGN_OR_RETURN(int second, parse_digit(b));
  return first + second;
}

// take_error lifts the error out of a Result<int>, so it can be returned as a Status, which has no
// value to carry.
Status check_digit(char c) {
  auto digit = parse_digit(c);
  if (!digit) return std::move(digit).take_error();
  return {};
}

Status both_digits(char a, char b) {
  ZELVO_RETURN_IF_ERROR(check_digit(a));
  ZELVO_RETURN_IF_ERROR(check_digit(b));
  return {};
}

TEST(Expected, MacrosPassTheFirstErrorOnUnchanged) {
  struct Case {
    char a, b;
    bool ok;
    std::string text;
  };
  // In the last row both characters are bad, and the text names x: the first error ends the
  // function.
  const Case cases[] = {
      {'2', '3', true, ""},
      {'x', '3', false, "not a digit: x"},
      {'2', 'y', false, "not a digit: y"},
      {'x', 'y', false, "not a digit: x"},
  };
  for (const auto& c : cases) {
    auto sum = sum_of_digits(c.a, c.b);
    ASSERT_EQ(sum.ok(), c.ok) << c.a << c.b;
    if (c.ok) {
      EXPECT_EQ(*sum, (c.a - '0') + (c.b - '0'));
    } else {
      EXPECT_EQ(sum.error(), c.text);
    }
  }
  EXPECT_TRUE(both_digits('1', '2').ok());
  EXPECT_EQ(both_digits('1', 'z').error(), "not a digit: z");
}

// Value and error have the same type here, so only the err() wrapper tells them apart.
TEST(Expected, AStringValueAndAStringErrorStayApart) {
  Result<std::string> value = std::string("text");
  Result<std::string> error = err("text");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(*value, "text");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "text");
}

TEST(Expected, TakeErrorMovesAKindedErrorIntoAnotherValueType) {
  Expected<std::unique_ptr<int>, KindedError> failed =
      unexpected(KindedError{Kind::timeout, "read timed out"});
  Expected<void, KindedError> passed = std::move(failed).take_error();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error().kind, Kind::timeout);
  EXPECT_EQ(passed.error().message, "read timed out");

  // A unique_ptr cannot be copied, so this compiles only if value() on a moved Expected hands the
  // pointer out by move.
  Expected<std::unique_ptr<int>, KindedError> held = std::make_unique<int>(7);
  ASSERT_TRUE(held.ok());
  std::unique_ptr<int> taken = std::move(held).value();
  EXPECT_EQ(*taken, 7);
}

}  // namespace
}  // namespace zelvo
