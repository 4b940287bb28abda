// Files that live in memory: input served from a string (in reads of at most a given size, and
// failing after a given byte, if asked), output collected into one.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "fs/FileSystem.h"

namespace tarnwick::test {

// Serves the bytes of `bytes` from `at` into `buffer`, at most `most` of them, as a file would that
// fails with EIO once `failAt` bytes are out; both in-memory inputs of the tests read through it.
inline std::size_t ServeBytes(std::string_view bytes, std::size_t at, std::size_t most,
                              std::size_t failAt, char* buffer, std::error_code& ec) {
  if (at >= failAt) {
    ec = std::make_error_code(std::errc::io_error);
    return 0;
  }
  const std::size_t n = at >= bytes.size() ? 0 : std::min({most, bytes.size() - at, failAt - at});
  if (n > 0) std::memcpy(buffer, bytes.data() + at, n);
  return n;
}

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
    const std::size_t n = ServeBytes(data_, pos_, std::min(size, chunk_), failAfter_, buffer, ec);
    pos_ += n;
    return n;
  }
  // Reads again what was read already; the failure point holds for these reads as well.
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    return ServeBytes(data_, static_cast<std::size_t>(offset), size, failAfter_, buffer, ec);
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
