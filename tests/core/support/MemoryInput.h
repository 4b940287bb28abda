// A file for reading that serves a string from memory, in reads of at most `chunk` bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "text/FileSystem.h"

namespace tarnwick::testing {

class MemoryInput final : public text::InputFile {
 public:
  explicit MemoryInput(std::string data, std::size_t chunk = std::string::npos)
      : data_(std::move(data)), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code&) override {
    const std::size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::error_code Close() override { return {}; }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace tarnwick::testing
