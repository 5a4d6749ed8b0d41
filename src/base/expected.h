// Errors are values: a fallible operation returns Expected<T, E>, holding either its value or its
// error. Result<T> (Expected<T, Error>) carries the system's own text, which reaches the page
// unchanged; a layer whose callers act on what went wrong (a time-out, a broken connection) gives
// its errors a kind and uses its own error type as E.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelvo::base {

// An error on its way into an Expected; the wrapper keeps a T and an E of the same type apart.
template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<E> unexpected(E e) {
  return Unexpected<E>{std::move(e)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<E> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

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

  E& error() & {
    assert(!ok());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  // Moves the error out to pass it on as the error of an Expected of another value type.
  Unexpected<E> take_error() && {
    assert(!ok());
    return Unexpected<E>{std::get<1>(std::move(v_))};
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  Expected(Unexpected<E> e) : e_(std::move(e.error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }

  E& error() & {
    assert(!ok());
    return *e_;
  }
  const E& error() const& {
    assert(!ok());
    return *e_;
  }
  Unexpected<E> take_error() && {
    assert(!ok());
    return Unexpected<E>{std::move(*e_)};
  }

 private:
  std::optional<E> e_;
};

// The error of a Result: the system's own text.
using Error = std::string;

inline Unexpected<Error> err(std::string message) {
  return Unexpected<Error>{std::move(message)};
}

template <class T>
using Result = Expected<T, Error>;

using Status = Result<void>;

}  // namespace zelvo::base

// Every layer speaks of its errors in these words, so they are names of the whole project.
namespace zelvo {
using base::err;
using base::Error;
using base::Expected;
using base::Result;
using base::Status;
using base::Unexpected;
using base::unexpected;
}  // namespace zelvo

// Evaluates an expression yielding an Expected; on error returns that error from the enclosing
// function (whose return type is any Expected with the same error type), otherwise moves the value
// into `lhs`, which may be a declaration (`auto x`) and so cannot stand in parentheses.
#define ZELVO_CONCAT_INNER(a, b) a##b
#define ZELVO_CONCAT(a, b) ZELVO_CONCAT_INNER(a, b)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELVO_ASSIGN_OR_RETURN(lhs, expr)                                 \
  auto ZELVO_CONCAT(zelvo_result_, __LINE__) = (expr);                    \
  if (!ZELVO_CONCAT(zelvo_result_, __LINE__).ok())                        \
    return std::move(ZELVO_CONCAT(zelvo_result_, __LINE__)).take_error(); \
  lhs = std::move(ZELVO_CONCAT(zelvo_result_, __LINE__)).value()
// NOLINTEND(bugprone-macro-parentheses)

// Returns the error of an Expected<void, E>-yielding expression from the enclosing function.
#define ZELVO_RETURN_IF_ERROR(expr)                                        \
  do {                                                                     \
    auto zelvo_status_ = (expr);                                           \
    if (!zelvo_status_.ok()) return std::move(zelvo_status_).take_error(); \
  } while (0)
