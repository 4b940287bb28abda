// The hash of an original's bytes as they are read, and the read again that compares the file
// with it: the same bytes compare equal however the reads cut them, and any other bytes do not.
#include "convert/ContentHash.h"

#include <gtest/gtest.h>

#include <string>

#include "support/MemoryFiles.h"

namespace tarnwick::convert {
namespace {

using test::MemoryInput;

// Everything `input` gives, in reads of at most `chunk` bytes, through a Reader that hashes.
ContentHash HashedInReadsOf(const std::string& bytes, std::size_t chunk) {
  ContentHash hash;
  hash.Start();
  MemoryInput input(bytes);
  input.InReadsOf(chunk);
  ContentHash::Reader reader(input, hash);
  std::string buffer(300, '\0');
  std::error_code ec;
  while (reader.Read(buffer.data(), buffer.size(), ec) > 0) {
  }
  EXPECT_FALSE(ec);
  return hash;
}

// Whether the file that now holds `now` holds what `hash` was taken of; a read that fails fails.
bool Holds(const ContentHash& hash, const std::string& now) {
  MemoryInput file(now);
  bool same = false;
  EXPECT_FALSE(hash.Compare(file, same));
  return same;
}

std::string Bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 131 % 251);
  return bytes;
}

TEST(ContentHash, TheSameBytesCompareEqualHoweverTheReadsCutThem) {
  // Across XXH3's stripes (64 bytes) and blocks (1 KiB) and the read-again's chunk of 256 KiB.
  for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 1025u, 300000u}) {
    const std::string bytes = Bytes(size);
    for (const std::size_t chunk : {1u, 7u, 64u, 300u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes in reads of " + std::to_string(chunk));
      EXPECT_TRUE(Holds(HashedInReadsOf(bytes, chunk), bytes));
    }
  }
}

TEST(ContentHash, OtherBytesOfAnySizeDoNot) {
  const std::string read = Bytes(2000);
  const ContentHash hash = HashedInReadsOf(read, 100);
  std::string firstByte = read, lastByte = read, swapped = read;
  firstByte[0] ^= 1;
  lastByte.back() ^= static_cast<char>(0x80);
  std::swap(swapped[10], swapped[11]);
  const struct {
    const char* name;
    std::string now;
  } cases[] = {
      {"the first byte", firstByte},
      {"the last byte", lastByte},
      {"two bytes swapped", swapped},
      {"one byte more", read + "x"},
      {"one byte less", read.substr(0, read.size() - 1)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Holds(hash, c.now)) << c.name;
  }
}

TEST(ContentHash, AReadThatFailsIsNoMatch) {
  const std::string read = Bytes(1000);
  const ContentHash hash = HashedInReadsOf(read, 100);
  MemoryInput failing(read, 500);
  bool same = true;
  EXPECT_EQ(hash.Compare(failing, same), std::errc::io_error);
  EXPECT_FALSE(same);
}

}  // namespace
}  // namespace tarnwick::convert
