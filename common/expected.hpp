// The one value-or-error type of the project, with the interface of
// std::expected, which the toolchains we build with do not offer in C++20
// mode: the engine, the media and audio libraries, the bridge and the
// application all return it.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov_common {

// Marks its content as an error, so that Expected<int, int> can tell the value 5 from the error 5.
template <class E>
class Unexpected {
 public:
  constexpr explicit Unexpected(const E& e) : error_(e) {}
  constexpr explicit Unexpected(E&& e) : error_(std::move(e)) {}

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  // On an expiring object the error is moved out; OV_TRY and OV_ASSIGN use this to avoid a copy.
  constexpr E&& error() && noexcept { return std::move(error_); }

  friend constexpr bool operator==(const Unexpected& a, const Unexpected& b) { return a.error_ == b.error_; }

 private:
  E error_;
};

// Deduces by value, so a string literal gives const char* and not an array type.
template <class E>
Unexpected(E) -> Unexpected<E>;

// The error that ends a step: `return fail(Error::missing(path));`.
template <class E>
constexpr Unexpected<std::decay_t<E>> fail(E&& e) {
  // The decayed type drops reference and const: a named error is copied in, a temporary moved.
  return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

// Holds a T at variant index 0 or an E at index 1. Access goes by index and not by type, so T and
// E may be the same.
template <class T, class E>
class [[nodiscard]] Expected {
  // std::variant cannot hold a reference, and a void error would have nothing to store.
  static_assert(!std::is_reference_v<T> && !std::is_void_v<E>);

 public:
  using value_type = T;
  using error_type = E;

  // A default-constructed Expected is a success holding T{}, not an error.
  constexpr Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // A value. The constraints keep this from standing in for the copy and move
  // constructors.
  // clang-format off
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, Expected>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)
  constexpr Expected(U&& value)  // NOLINT(google-explicit-constructor,bugprone-forwarding-reference-overload)
      : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  // clang-format on
  template <class G>
  requires std::is_constructible_v<E, const G&>
  constexpr Expected(const Unexpected<G>& u)  // NOLINT(google-explicit-constructor)
      : v_(std::in_place_index<1>, u.error()) {}
  // The error may change type on the way: an Unexpected<const char*> becomes the error of an
  // Expected<T, std::string>.
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Expected(Unexpected<G>&& u)  // NOLINT(google-explicit-constructor)
      : v_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  constexpr T& value() & { return checked_value(); }
  // Casting const away lets both forms share one check; checked_value changes nothing.
  constexpr const T& value() const& { return const_cast<Expected*>(this)->checked_value(); }
  constexpr T&& value() && { return std::move(checked_value()); }

  // Test has_value() first: on an error std::get throws, and inside noexcept that ends the
  // program.
  constexpr T& operator*() & noexcept { return std::get<0>(v_); }
  constexpr const T& operator*() const& noexcept { return std::get<0>(v_); }
  constexpr T&& operator*() && noexcept { return std::move(std::get<0>(v_)); }
  constexpr T* operator->() noexcept { return &std::get<0>(v_); }
  constexpr const T* operator->() const noexcept { return &std::get<0>(v_); }

  // The mirror case: asking a success for its error ends the program too.
  constexpr E& error() & noexcept { return std::get<1>(v_); }
  constexpr const E& error() const& noexcept { return std::get<1>(v_); }
  constexpr E&& error() && noexcept { return std::move(std::get<1>(v_)); }

  // Copies the held value, so T must be copyable. The fallback argument is evaluated even when it
  // is not used.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }

  // The index is compared before the content: with T and E both int, value 3 differs from error 3.
  friend constexpr bool operator==(const Expected& a, const Expected& b) { return a.v_ == b.v_; }
  friend constexpr bool operator==(const Expected& a, const Unexpected<E>& b) {
    // The first test must stay first, as error() on a success would terminate.
    return !a.has_value() && a.error() == b.error();
  }

 private:
  constexpr T& checked_value() {
    assert(has_value() && "value() of an Expected holding an error");
    // With NDEBUG the assert is gone and std::get throws std::bad_variant_access instead.
    return std::get<0>(v_);
  }

  std::variant<T, E> v_;
};

// A variant cannot hold void, so std::monostate stands for success at index 0.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Starts at the monostate, so `return {};` reports success.
  constexpr Expected() = default;
  template <class G>
  requires std::is_constructible_v<E, const G&>
  constexpr Expected(const Unexpected<G>& u)  // NOLINT(google-explicit-constructor)
      : err_(std::in_place_index<1>, u.error()) {}
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Expected(Unexpected<G>&& u)  // NOLINT(google-explicit-constructor)
      : err_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return err_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void value() const { assert(has_value()); }
  constexpr void operator*() const noexcept {}

  constexpr E& error() & noexcept { return std::get<1>(err_); }
  constexpr const E& error() const& noexcept { return std::get<1>(err_); }
  constexpr E&& error() && noexcept { return std::move(std::get<1>(err_)); }

  // Two successes are equal, as monostates compare equal.
  friend constexpr bool operator==(const Expected& a, const Expected& b) { return a.err_ == b.err_; }

 private:
  std::variant<std::monostate, E> err_;
};

}  // namespace ov_common

// Operands of ## are not expanded. The extra level turns __LINE__ into its number before the names
// are joined.
#define OV_CONCAT_INNER(a, b) a##b
#define OV_CONCAT(a, b) OV_CONCAT_INNER(a, b)

// Early return of the error of an expression yielding an Expected.
#define OV_TRY(expr)                                                                                    \
  do {                                                                                                  \
    auto&& ov_try_result_ = (expr);                                                                     \
    if (!ov_try_result_.has_value()) return ::ov_common::Unexpected(std::move(ov_try_result_).error()); \
  } while (false)

// `OV_ASSIGN(auto x, f());` declares x from the value of f() or returns its error.
// A declaration and a name cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OV_ASSIGN(decl, expr) OV_ASSIGN_IMPL(OV_CONCAT(ov_assign_result_, __LINE__), decl, expr)
#define OV_ASSIGN_IMPL(tmp, decl, expr)                                         \
  auto tmp = (expr);                                                            \
  if (!tmp.has_value()) return ::ov_common::Unexpected(std::move(tmp).error()); \
  decl = std::move(*tmp)
// NOLINTEND(bugprone-macro-parentheses)
