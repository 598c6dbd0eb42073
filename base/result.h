// The answer of a function that can fail: its value, or the text of why it
// could not be had. The function says what went wrong; only its caller
// decides how to report it (a failure of the pass, a warning, a message).
#pragma once

#include <string>
#include <utility>
#include <variant>

// Why a function could not do its job, in words for the user: "cannot read
// app.xml: No such file or directory".
struct Failure {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : value_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only of a result that is ok().
  T& value() & { return std::get<0>(value_); }
  const T& value() const& { return std::get<0>(value_); }
  T&& value() && { return std::get<0>(std::move(value_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only of a result that is not ok().
  const std::string& error() const { return std::get<1>(value_); }

 private:
  std::variant<T, std::string> value_;
};

// The answer of a function that can fail and has no value to give.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), error_(std::move(failure.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};
using Status = Result<void>;
