// Kernel calls that fail on purpose: the file system of this machine, with call N (or every call
// from N on) failing as a broken, full or busy disk would make it fail.
#pragma once

#include <cstdint>
#include <functional>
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
  // A medium with coarse times, as FAT and exFAT are: every status (fstat, fstatat) shows its
  // times cut down to whole multiples of `granularityNs`, and its modification time in place of a
  // change time; fstatfs answers `kind` as the type of the file system (0: the real one's).
  void CoarseTimes(std::int64_t granularityNs, long kind = 0);
  // Runs `action` once, right before the `n`th call named `call` from now on reaches the kernel:
  // another program's write at that moment, say. FailAt does not undo it.
  void Before(const std::string& call, long n, std::function<void()> action);
  long Calls() const;
  // How often `call` was made since the last FailAt.
  long CallsOf(std::string_view call) const;
  // The name of each call made so far, in order.
  const std::vector<std::string>& Log() const;
  // A FUSE-like medium: libfuse's high-level layer (ntfs-3g, exfat-fuse, fusefat) splits a rename
  // onto a target that some process holds open in two, the target moved to ".fuse_hidden…" and then
  // the new name given, and a power cut between them leaves the name missing. The table knows
  // which of this process's descriptors are open to which file, and counts each rename (renameat)
  // onto a file one of them holds as a fault, since the last FailAt; the rename itself is made.
  long HeldOpenRenames() const;
  // What the calls that change names or make things durable did, since the last FailAt, each as
  // its call and the last part of the names it was given: "create NAME", "write NAME",
  // "fsync NAME" (of the name a file was opened by; "fsync DIR" for a directory), "syncfs",
  // "flock NAME", "close NAME" (files only), "link FROM TO", "rename FROM TO", "renameat2 FROM TO",
  // "unlink NAME".
  const std::vector<std::string>& Events() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  fs::Syscalls table_;
};

}  // namespace tarnwick::test
