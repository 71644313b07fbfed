// The outcome of reading or decoding a movie or a sound track: a value, or a
// failure with one description text that the players show after their own
// prefix.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ov_media {

struct Failure {
  std::string description;
  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::move(std::get<0>(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Failure& failure() const { return std::get<1>(v_); }
  // The description, or "" for a value (handy in tests and reports).
  std::string error() const { return ok() ? std::string() : failure().description; }

 private:
  std::variant<T, Failure> v_;
};

// The outcome of an operation that yields nothing but may fail.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return *failure_; }
  std::string error() const { return ok() ? std::string() : failure_->description; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace ov_media
