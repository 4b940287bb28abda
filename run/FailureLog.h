// Steps that failed are passed over; the last failure is remembered and reported once at the end,
// and every failure is kept, in order, for the front ends that tell them all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnwick::run {

class FailureLog {
 public:
  // The failures kept for telling them all: a run over an archive in which every file fails
  // would otherwise hold a path for each of its files. The count goes on beyond them.
  static constexpr std::size_t kKept = 1000;

  // Records `ec` for `path` when it is a failure, with `note` on a line of its own, and returns
  // whether it was one: a step that stops at a failure reads
  // `if (log.Told(fs.Remove(p), p)) return;`, one that goes on ignores the answer.
  bool Told(std::error_code ec, std::string_view path, std::string_view note = {});

  bool Pending() const { return last_.has_value(); }
  // A file system that went away (its FUSE server ended: ENOTCONN) answers so for every file
  // after: the run stops at the first, with one message. So does an I/O error (EIO) when `gone`,
  // asked with the path that failed, finds that the file system holding it went away too (see
  // RunContext); otherwise it is that one file's failure, and the run goes on.
  bool Stopped() const { return stopped_; }
  void ProbeAfterIoError(std::function<bool(std::string_view path)> gone) {
    gone_ = std::move(gone);
  }
  // Every failure recorded since the start, also those already taken.
  int Count() const { return count_; }
  // The message of the last failure while it waits to be taken; empty when none waits.
  std::string_view Peek() const { return last_ ? std::string_view(*last_) : std::string_view(); }

  // The message of the last failure, which is then forgotten.
  std::optional<std::string> TakeLast();

  // Every failure recorded since the start, in order, up to kKept of them; taking the last one
  // leaves it here.
  const std::vector<std::string>& All() const { return all_; }
  // Called with each failure's message as it is recorded.
  void OnFailure(std::function<void(const std::string&)> observer) {
    observer_ = std::move(observer);
  }

 private:
  void Fail(std::string text);

  std::optional<std::string> last_;
  int count_ = 0;
  std::vector<std::string> all_;
  std::function<void(const std::string&)> observer_;
  std::function<bool(std::string_view)> gone_;
  bool stopped_ = false;
};

// A path as messages show it: in corner brackets, 「/path/file」.
std::string Bracketed(std::string_view path);

// The text shown for a failure: the path in corner brackets, then the system's description.
std::string FailureText(std::error_code ec, std::string_view path, std::string_view note = {});

}  // namespace tarnwick::run
