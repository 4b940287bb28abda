// The machine's file system as the GUI tests watch it: which paths the run tested for
// existence, in order, and reads that take their time, so that a small file keeps a run going.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text/FileSystem.h"

namespace tarnwick::test {

class WatchedFileSystem : public text::FileSystem {
 public:
  // Every read returns at most `chunk` bytes and first waits `delayMs` milliseconds; 0 for
  // reads as fast as the disk.
  void SlowReads(std::size_t chunk, int delayMs) {
    chunk_ = chunk;
    delayMs_ = delayMs;
  }

  // The paths IsOrdinaryFile was asked about, in order.
  std::vector<std::string> tested;
  // Called before every slow read: a test's look at the program in the middle of a run.
  std::function<void()> onRead;

  bool IsOrdinaryFile(const std::string& path) override;
  std::error_code Size(const std::string& path, std::int64_t& size) override;
  std::error_code CopyNew(const std::string& from, const std::string& to) override;
  std::error_code Remove(const std::string& path) override;
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override;
  std::error_code RenameOver(const std::string& from, const std::string& to) override;
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override;
  std::unique_ptr<text::OutputFile> CreateOrEmpty(const std::string& path, text::LinkPolicy links,
                                                  std::error_code& ec) override;
  std::unique_ptr<text::OutputFile> Overwrite(const std::string& path,
                                              std::error_code& ec) override;
  std::error_code ListDirectory(const std::string& directory,
                                std::vector<text::DirectoryEntry>& entries) override;
  std::string CurrentDirectory() override;

 private:
  text::FileSystem& real_ = text::PosixFileSystemInstance();
  std::size_t chunk_ = 0;
  int delayMs_ = 0;
};

}  // namespace tarnwick::test
