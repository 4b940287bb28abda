// The machine's file system as the GUI tests watch it: which paths the run tested for
// existence, in order, and reads that take their time, so that a small file keeps a run going.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fs/PosixFileSystem.h"
#include "support/ForwardingFileSystem.h"

namespace tarnwick::test {

// Made before the watch that forwards to it, and gone after it.
struct OwnDisk {
  fs::PosixFileSystem disk;
};

class WatchedFileSystem : private OwnDisk, public test::ForwardingFileSystem {
 public:
  WatchedFileSystem() : ForwardingFileSystem(disk) {}

  // Every read returns at most `chunk` bytes and first waits `delayMs` milliseconds; 0 for
  // reads as fast as the disk.
  void SlowReads(std::size_t chunk, int delayMs) {
    chunk_ = chunk;
    delayMs_ = delayMs;
  }

  // Files whose opening for reading fails with "permission denied", as another user's file does
  // for anyone but root: the run's failures, also where the tests run as root.
  std::set<std::string> unreadable;
  // The paths IsOrdinaryFile was asked about, in order.
  std::vector<std::string> tested;
  // Called before every slow read: a test's look at the program in the middle of a run.
  std::function<void()> onRead;

  bool IsOrdinaryFile(const std::string& path) override;
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override;

 private:
  std::size_t chunk_ = 0;
  int delayMs_ = 0;
};

}  // namespace tarnwick::test
