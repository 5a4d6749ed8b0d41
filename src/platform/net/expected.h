// A value or a typed error. The network and IMAP layers report errors with a kind that their
// callers act on (time-outs, broken connections), which a text alone cannot carry.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace zelvo::platform::net {

// Marks a value as an error, so that an Expected of any value type can be built from it implicitly
// in a return statement.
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

  // The alternative is chosen by index, not by type, so T and E may be the same type.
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
  // There is no rvalue form: *std::move(r) yields a const reference and would copy. Move the value
  // out with std::move(*r).
  const T& operator*() const& { return value(); }

  const E& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  // Copies the error, so this object keeps its own; the result can be returned as an Expected with
  // a different value type.
  Unexpected<E> take_error() const { return Unexpected<E>{error()}; }

 private:
  std::variant<T, E> v_;
};

// With no value to hold, success is simply an empty optional, which is why `return {}` means
// success.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  Expected(Unexpected<E> e) : e_(std::move(e.error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const {
    assert(!ok());
    return *e_;
  }
  Unexpected<E> take_error() const { return Unexpected<E>{*e_}; }

 private:
  std::optional<E> e_;
};

}  // namespace zelvo::platform::net
