// A file in memory that hands out its bytes in pieces of random size and can fail part way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>

#include "fs/FileSystem.h"
#include "support/MemoryFiles.h"

namespace tarnwick::fuzz {

// Every read returns between 1 and 17 bytes, as many as a generator seeded with `seed` says (a
// pipe or a slow disk may give fewer bytes than asked for), so a line end, a CR LF pair or a
// double-byte character can fall across any read. Once `failAt` bytes are out, reads fail with EIO.
class ChunkedInput final : public text::InputFile {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  ChunkedInput(std::string_view bytes, std::uint32_t seed, std::size_t failAt = kNever)
      : bytes_(bytes), random_(seed), failAt_(failAt) {}

  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    const std::size_t n =
        test::ServeBytes(bytes_, pos_, std::min(size, Piece()), failAt_, buffer, ec);
    pos_ += n;
    return n;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    return test::ServeBytes(bytes_, static_cast<std::size_t>(offset), std::min(size, Piece()),
                            failAt_, buffer, ec);
  }
  std::error_code Close() override { return {}; }

 private:
  std::size_t Piece() { return static_cast<std::size_t>(1 + random_() % 17); }

  std::string_view bytes_;
  std::minstd_rand random_;
  std::size_t failAt_;
  std::size_t pos_ = 0;
};

}  // namespace tarnwick::fuzz
