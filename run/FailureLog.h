// Steps that failed are passed over; the last failure is remembered and reported once at the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::run {

class FailureLog {
 public:
  // Records `ec` for `path` when it is a failure; returns true when the step succeeded, so that a
  // caller can write `if (!log.Step(fs.Remove(p), p)) return;`. `note` is added on a line of its
  // own.
  bool Step(std::error_code ec, std::string_view path, std::string_view note = {});

  bool Pending() const { return last_.has_value(); }
  // A file system that went away (its FUSE server ended: ENOTCONN) answers so for every file
  // after: the run stops at the first, with one message.
  bool Stopped() const { return stopped_; }
  // Every failure recorded since the start, also those already taken.
  int Count() const { return count_; }

  // The message of the last failure, which is then forgotten.
  std::optional<std::string> TakeLast();

 private:
  void Fail(std::string text);

  std::optional<std::string> last_;
  int count_ = 0;
  bool stopped_ = false;
};

// A path as messages show it: in corner brackets, 「/path/file」.
std::string Bracketed(std::string_view path);

// The text shown for a failure: the path in corner brackets, then the system's description.
std::string FailureText(std::error_code ec, std::string_view path, std::string_view note = {});

}  // namespace tarnwick::run
