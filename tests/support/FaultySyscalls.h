// Kernel calls that fail on purpose: the file system of this machine, with call N (or every call
// from N on) failing as a broken, full or busy disk would make it fail.
#pragma once

#include <string>
#include <vector>

#include "fs/Syscalls.h"

namespace tarnwick::test {

enum class Fault {
  Error,        // the call fails with the errno a real disk gives for it (EIO, ENOSPC, EACCES...)
  Interrupted,  // the call is interrupted by a signal before it did anything (EINTR)
  Short,        // a read or write moves only part of the bytes asked for
};

// Puts its table in place while it exists; the kernel's own calls come back afterwards.
class FaultySyscalls {
 public:
  FaultySyscalls();
  ~FaultySyscalls();
  FaultySyscalls(const FaultySyscalls&) = delete;
  FaultySyscalls& operator=(const FaultySyscalls&) = delete;

  // Call `n` (counting from 1) meets `fault`; with `persistent` every call from the nth on does.
  // n = 0 fails nothing.
  void FailAt(long n, bool persistent, Fault fault = Fault::Error);
  long Calls() const;
  // The name of each call made so far, in order.
  const std::vector<std::string>& Log() const;
};

}  // namespace tarnwick::test
