#include "support/WatchedFileSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarnwick::test {

namespace {

class SlowInput : public text::InputFile {
 public:
  SlowInput(std::unique_ptr<text::InputFile> real, std::size_t chunk, int delayMs,
            const std::function<void()>& onRead)
      : real_(std::move(real)), chunk_(chunk), delayMs_(delayMs), onRead_(onRead) {}

  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    if (onRead_) onRead_();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    return real_->Read(buffer, std::min(size, chunk_), ec);
  }
  std::error_code Close() override { return real_->Close(); }

 private:
  std::unique_ptr<text::InputFile> real_;
  std::size_t chunk_;
  int delayMs_;
  const std::function<void()>& onRead_;
};

}  // namespace

bool WatchedFileSystem::IsOrdinaryFile(const std::string& path) {
  tested.push_back(path);
  return real_.IsOrdinaryFile(path);
}

std::error_code WatchedFileSystem::Size(const std::string& path, std::int64_t& size) {
  return real_.Size(path, size);
}

std::error_code WatchedFileSystem::CopyNew(const std::string& from, const std::string& to) {
  return real_.CopyNew(from, to);
}

std::error_code WatchedFileSystem::Remove(const std::string& path) { return real_.Remove(path); }

std::error_code WatchedFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  return real_.RenameNoReplace(from, to);
}

std::error_code WatchedFileSystem::RenameOver(const std::string& from, const std::string& to) {
  return real_.RenameOver(from, to);
}

std::unique_ptr<text::InputFile> WatchedFileSystem::OpenRead(const std::string& path,
                                                             std::error_code& ec) {
  auto file = real_.OpenRead(path, ec);
  if (file == nullptr || chunk_ == 0) return file;
  return std::make_unique<SlowInput>(std::move(file), chunk_, delayMs_, onRead);
}

std::unique_ptr<text::OutputFile> WatchedFileSystem::CreateOrEmpty(const std::string& path,
                                                                   text::LinkPolicy links,
                                                                   std::error_code& ec) {
  return real_.CreateOrEmpty(path, links, ec);
}

std::unique_ptr<text::OutputFile> WatchedFileSystem::Overwrite(const std::string& path,
                                                               std::error_code& ec) {
  return real_.Overwrite(path, ec);
}

std::error_code WatchedFileSystem::ListDirectory(const std::string& directory,
                                                 std::vector<text::DirectoryEntry>& entries) {
  return real_.ListDirectory(directory, entries);
}

std::string WatchedFileSystem::CurrentDirectory() { return real_.CurrentDirectory(); }

}  // namespace tarnwick::test
