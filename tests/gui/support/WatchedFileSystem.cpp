/*
 * Passes calls on to the real disk, recording the paths asked about, refusing chosen ones, and
 * wrapping opened files so that sequential reads come late and in small pieces.
 */
#include "gui/support/WatchedFileSystem.h"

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
    // With a chunk of 10, a request for 4096 bytes gets at most 10, so the caller must keep
    // reading.
    return real_->Read(buffer, std::min(size, chunk_), ec);
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    return real_->ReadAt(offset, buffer, size, ec);
  }
  std::error_code Close() override { return real_->Close(); }

 private:
  std::unique_ptr<text::InputFile> real_;
  std::size_t chunk_;
  int delayMs_;
  // Refers to the file system's own callback: one set after opening still runs, and the file
  // system must outlive this input.
  const std::function<void()>& onRead_;
};

}  // namespace

bool WatchedFileSystem::IsOrdinaryFile(const std::string& path) {
  tested.push_back(path);
  return real_.IsOrdinaryFile(path);
}

std::unique_ptr<text::InputFile> WatchedFileSystem::OpenRead(const std::string& path,
                                                             std::error_code& ec) {
  if (unreadable.count(path) != 0) {
    ec = std::make_error_code(std::errc::permission_denied);
    return nullptr;
  }
  auto file = real_.OpenRead(path, ec);
  // A chunk of 0 would make every wrapped read ask for 0 bytes, so the plain file is returned and
  // onRead never runs.
  if (file == nullptr || chunk_ == 0) return file;
  return std::make_unique<SlowInput>(std::move(file), chunk_, delayMs_, onRead);
}

}  // namespace tarnwick::test
