/*
 * Carries the outcome of an operation as a value or an error, which the caller tests before
 * reading either. The general form keeps both alternatives in one variant, index 0 for the value
 * and 1 for the error, while the void form needs just an error and a flag. Both are nodiscard, so
 * compilers warn when a result is ignored.
 */
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace cva {

// Failures are values: an operation returns either its value or an error, never throws.
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Takes whatever T can be built from, such as a string literal for a std::string. T, E and
  // Expected itself are excluded so that they reach their own constructors.
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                          !std::is_same_v<std::decay_t<U>, E> &&
                                          !std::is_same_v<std::decay_t<U>, Expected>,
                                      int> = 0>
  Expected(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  Expected(E error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class F>
  Expected(Unexpected<F> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Precondition: a value is present. Where asserts are compiled out, std::get throws
  // std::bad_variant_access on an error.
  T& value() & {
    assert(has_value());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const {
    assert(!has_value());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)), ok_(false) {}
  template <class F>
  Expected(Unexpected<F> u) : error_(E(std::move(u.error))), ok_(false) {}

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const {
    assert(!ok_);
    return error_;
  }

 private:
  // E must be default-constructible here, because a success holds one too.
  E error_{};
  bool ok_ = true;
};

}  // namespace cva
