// How the host reports a failure: one shape for every function of the
// host layer that can fail.
//
// A Fault is empty when all went well; a failure carries the words a user
// acts on ("port 99999 is out of range (1 to 65535)") and, where a system
// call failed, its errno.  Tested as a condition it means "failed":
//
//     if (const Fault f = check_wire_url(url)) refuse(f.text());
//
// A function that also gives a value back returns a Result<T>: the value,
// or the Fault that kept it from being made.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace host {

class [[nodiscard]] Fault {
 public:
  Fault() = default;  // no failure
  // A failure in words; an empty text is made "failed" so it still counts.
  explicit Fault(std::string text, int error = 0) : text_(std::move(text)), error_(error), failed_(true) {}
  // A system call's failure, in the system's own words.
  static Fault from_errno(int error) { return Fault(std::strerror(error), error); }

  explicit operator bool() const { return failed_; }  // true: it failed
  const std::string &text() const { return text_; }   // empty when it did not
  int error() const { return error_; }                // errno; 0 when none was given

 private:
  std::string text_;
  int error_ = 0;
  bool failed_ = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}     // NOLINT: a value is a result
  Result(Fault fault) : fault_(std::move(fault)) {  // NOLINT: so is a failure
    if (!fault_) fault_ = Fault(std::string());     // a result always holds one or the other
  }

  bool ok() const { return value_.has_value(); }
  const Fault &fault() const { return fault_; }
  T &value() { return *value_; }
  const T &value() const { return *value_; }

 private:
  std::optional<T> value_;
  Fault fault_;
};

}  // namespace host
