// A text handed out in raw blocks as a line reader gives them, with the slack after each block
// that a vector loop may read.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>

#include "text/LineReader.h"

namespace tarnwick::test {

// Calls `take` with the blocks of `text`, of 1 to `longest` bytes as `seed` says, each in an
// allocation of its own, just large enough for text::LineReader::kSlack bytes after it, which
// hold `slack`: a sanitizer sees any read beyond, and a slack byte taken for text shows.
template <class Take>
void InSlackBlocks(std::string_view text, std::size_t longest, std::uint32_t seed, char slack,
                   Take take) {
  std::minstd_rand random(seed);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = std::min<std::size_t>(1 + random() % longest, text.size() - pos);
    std::unique_ptr<char[]> block(new char[length + text::LineReader::kSlack]);
    std::memcpy(block.get(), text.data() + pos, length);
    std::memset(block.get() + length, slack, text::LineReader::kSlack);
    take(std::string_view(block.get(), length));
    pos += length;
  }
}

}  // namespace tarnwick::test
