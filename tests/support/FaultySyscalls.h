// Kernel calls that fail on purpose: the file system of this machine, with call N (or every call
// from N on) failing as a broken, full or busy disk would make it fail.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/Syscalls.h"

namespace tarnwick::test {

enum class Fault {
  Error,        // the call fails with the errno a real disk gives for it (EIO, ENOSPC, EACCES...)
  Interrupted,  // the call is interrupted by a signal before it did anything (EINTR)
  Short,        // a read or write moves only part of the bytes asked for
};

// A table of calls that meet the faults set here, for a file system built on it
// (fs::PosixFileSystem disk(faulty.Table())), which must go before this does. Each one counts and
// fails only the calls made through its own table.
class FaultySyscalls {
 public:
  FaultySyscalls();
  ~FaultySyscalls();
  FaultySyscalls(const FaultySyscalls&) = delete;
  FaultySyscalls& operator=(const FaultySyscalls&) = delete;

  const fs::Syscalls& Table() const;

  // Call `n` (counting from 1) meets `fault`; with `persistent` every call from the nth on does.
  // n = 0 fails nothing.
  void FailAt(long n, bool persistent, Fault fault = Fault::Error);
  // Every later call named `call` ("link", "renameat2", "fchown", "fsync", ...) fails with `error`,
  // as a file system that lacks the feature answers (EPERM, EINVAL, ENOSYS, EOPNOTSUPP). It still
  // counts, and FailAt still applies to it.
  void Refuse(const std::string& call, int error);
  long Calls() const;
  // How often `call` was made since the last FailAt.
  long CallsOf(std::string_view call) const;
  // The name of each call made so far, in order.
  const std::vector<std::string>& Log() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  fs::Syscalls table_;
};

}  // namespace tarnwick::test
