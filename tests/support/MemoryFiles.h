// Files that live in memory: input served from a string (in reads of at most a given size, and
// failing after a given byte, if asked), output collected into one.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "fs/FileSystem.h"

namespace tarnwick::test {

class MemoryInput final : public text::InputFile {
 public:
  explicit MemoryInput(std::string data, std::size_t failAfter = std::string::npos)
      : data_(std::move(data)), failAfter_(failAfter) {}
  // Every read gives at most `chunk` bytes, as a pipe may.
  MemoryInput& InReadsOf(std::size_t chunk) {
    chunk_ = chunk;
    return *this;
  }
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    if (pos_ >= failAfter_) {
      ec = std::make_error_code(std::errc::io_error);
      return 0;
    }
    const std::size_t n = std::min({size, chunk_, data_.size() - pos_, failAfter_ - pos_});
    if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // Reads again what was read already; the failure point holds for these reads as well.
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    const auto at = static_cast<std::size_t>(offset);
    if (at >= failAfter_) {
      ec = std::make_error_code(std::errc::io_error);
      return 0;
    }
    const std::size_t n =
        at >= data_.size() ? 0 : std::min({size, data_.size() - at, failAfter_ - at});
    if (n > 0) std::memcpy(buffer, data_.data() + at, n);
    return n;
  }
  std::error_code Close() override { return {}; }

 private:
  std::string data_;
  std::size_t failAfter_;
  std::size_t chunk_ = std::string::npos;
  std::size_t pos_ = 0;
};

class MemoryOutput final : public fs::OutputFile {
 public:
  std::string data;
  std::error_code Write(std::string_view bytes) override {
    data.append(bytes);
    return {};
  }
  std::error_code Close() override { return {}; }
};

}  // namespace tarnwick::test
