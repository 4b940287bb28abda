/*
 * Checks how LineReader cuts bytes into lines: a CR ends a line and takes a directly following LF
 * along, while an LF without a CR before it is ordinary text. The cases run through whole lines at
 * many buffer sizes, then through single pieces, then into a read that fails midway.
 */
#include "text/LineReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/MemoryFiles.h"

namespace tarnwick::text {
namespace {

std::vector<std::string> Lines(const std::string& data, std::size_t capacity) {
  test::MemoryInput input(data);
  LineReader reader(input, capacity);
  std::vector<std::string> lines;
  std::string line;
  while (reader.NextLine(line)) lines.push_back(line);
  // NextLine returns false at the end and on failure alike; only this tells them apart.
  EXPECT_FALSE(reader.Error());
  return lines;
}

using LineList = std::vector<std::string>;

struct LineCase {
  std::string input;
  LineList lines;
};

// In "a\r\r\nb" the first CR ends "a", and the second, with its LF, ends an empty line.
const LineCase kCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\r\nb", {"a", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\nb\n", {"a\nb\n"}},
    {"a\n\rb", {"a\n", "b"}},
    {"\r", {""}},
    {"\r\n", {""}},
    {"\r\r", {"", ""}},
    {"\n", {"\n"}},
    {"\r\n\n", {"", "\n"}},
    {"x\x1Ay\r\x1A", {"x\x1Ay", "\x1A"}},  // 0x1A is an ordinary byte
    // Double-byte characters pass whole, whichever buffer boundary falls inside them.
    {"\x88\x9F\x88\xA0\r\n\x83\x5C\r", {"\x88\x9F\x88\xA0", "\x83\x5C"}},
};

TEST(LineReader, SplitsLinesWithEveryBufferSize) {
  // Tiny capacities let a buffer boundary fall between CR and LF or inside a character; the
  // largest exceeds every input.
  for (std::size_t capacity : {0u, 1u, 2u, 3u, 5u, 64u, 256u * 1024u}) {
    for (const auto& c : kCases) {
      EXPECT_EQ(Lines(c.input, capacity), c.lines)
          << "capacity " << capacity << ", input " << ::testing::PrintToString(c.input);
    }
  }
}

TEST(LineReader, PiecesNeverExceedTheBufferAndEndEachLineOnce) {
  const std::string data = std::string(1000, 'x') + "\r\n" + std::string(10, 'y');
  test::MemoryInput input(data);
  LineReader reader(input, 7);
  LineReader::Piece piece;
  std::size_t bytes = 0;
  int ends = 0;
  while (reader.NextPiece(piece)) {
    EXPECT_LE(piece.bytes.size(), 7u);
    bytes += piece.bytes.size();
    ends += piece.endsLine;
  }
  // 1000 x's and 10 y's: the CR LF belongs to no piece, and the end of the data ends the second
  // line.
  EXPECT_EQ(bytes, 1010u);
  EXPECT_EQ(ends, 2);
}

TEST(LineReader, AReadFailureEndsTheLinesAndIsKept) {
  // "first" and its CR LF take 7 of the 10 bytes served, which leaves "sec" before the failure.
  test::MemoryInput input("first\r\nsecond line\r\n", 10);
  LineReader reader(input, 4);
  std::string line;
  EXPECT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "first");
  EXPECT_FALSE(reader.NextLine(line));  // the unfinished "sec" is not a line
  EXPECT_EQ(reader.Error(), std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(reader.NextLine(line));
}

}  // namespace
}  // namespace tarnwick::text
