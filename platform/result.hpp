#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qvo {

// Why something failed: a code the caller may act on (each function says which: a system's
// error number, or the exit code to end with) and one line for the user.
struct Error {
  int code = 0;
  std::string message;
};

// Success, or the Error that stood in its way. Errors cross the platform's boundary as
// values like this one; the LCD SDK's calls keep their own codes.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // a failure converts, as a return value

  bool ok() const { return !error_; }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// Both steps' failures, for steps where one failing does not stop the next: the first one's
// code, and both messages.
inline Status Joined(Status first, const Status& second) {
  if (second.ok()) return first;
  if (first.ok()) return second;
  return Error{first.error().code, first.error().message + "; " + second.error().message};
}

// A value, or the Error that stood in its way.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace qvo
