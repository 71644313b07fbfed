// Result<T, E>: a value or the error that kept it from being made. The media
// library stands apart from the engine, so it keeps its own small type; the
// interface is the usual one (has_value, operator*, error()).
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov_media {

template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
  return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // clang-format off
  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT(google-explicit-constructor)
  // clang-format on
  template <class G>
  requires std::is_constructible_v<E, G&&>
  Result(Failure<G>&& f) : v_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& operator*() & noexcept { return checked(); }
  const T& operator*() const& noexcept { return const_cast<Result*>(this)->checked(); }
  T&& operator*() && noexcept { return std::move(checked()); }
  T* operator->() noexcept { return &checked(); }
  const T* operator->() const noexcept { return &const_cast<Result*>(this)->checked(); }

  const E& error() const& noexcept { return std::get<1>(v_); }
  E&& error() && noexcept { return std::move(std::get<1>(v_)); }

 private:
  T& checked() noexcept {
    assert(has_value() && "value of a Result holding an error");
    return std::get<0>(v_);
  }
  std::variant<T, E> v_;
};

// A step that yields nothing but may fail.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class G>
  requires std::is_constructible_v<E, G&&>
  Result(Failure<G>&& f) : v_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }
  const E& error() const& noexcept { return std::get<1>(v_); }
  E&& error() && noexcept { return std::move(std::get<1>(v_)); }

 private:
  std::variant<std::monostate, E> v_;
};

}  // namespace ov_media
