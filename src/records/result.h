// Errors are values: every fallible operation returns Result<T>, holding either its value or the
// error text that reaches the page unchanged.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zelvo {

// The error side of a Result: the system's own text.
struct Error {
  std::string message;
};

inline Error err(std::string message) {
  return Error{std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e.message)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  // Passes the error on as the error of a Result of another type.
  Error take_error() const { return Error{error()}; }

 private:
  std::variant<T, std::string> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : error_(std::move(e.message)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const {
    assert(!ok_);
    return error_;
  }
  Error take_error() const { return Error{error_}; }

 private:
  std::string error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace zelvo

// Evaluates an expression yielding a Result; on error returns that error from the enclosing
// function (whose return type is any Result), otherwise moves the value into `lhs`, which may be a
// declaration (`auto x`) and so cannot stand in parentheses.
#define ZELVO_CONCAT_INNER(a, b) a##b
#define ZELVO_CONCAT(a, b) ZELVO_CONCAT_INNER(a, b)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELVO_ASSIGN_OR_RETURN(lhs, expr)                      \
  auto ZELVO_CONCAT(zelvo_result_, __LINE__) = (expr);         \
  if (!ZELVO_CONCAT(zelvo_result_, __LINE__).ok())             \
    return ZELVO_CONCAT(zelvo_result_, __LINE__).take_error(); \
  lhs = std::move(ZELVO_CONCAT(zelvo_result_, __LINE__)).value()
// NOLINTEND(bugprone-macro-parentheses)

// Returns the error of a Status-yielding expression from the enclosing function.
#define ZELVO_RETURN_IF_ERROR(expr)                             \
  do {                                                          \
    auto zelvo_status_ = (expr);                                \
    if (!zelvo_status_.ok()) return zelvo_status_.take_error(); \
  } while (0)
