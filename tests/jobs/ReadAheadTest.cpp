// Reading ahead for the report: every byte once, in order, the failure after the bytes before it,
// and the report of a big file read so the same as the count of its whole text.
#include "jobs/ReadAhead.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/PosixFileSystem.h"
#include "header/LineClass.h"
#include "jobs/FileInfo.h"
#include "run/Processors.h"
#include "support/MemoryFiles.h"
#include "support/ReportModel.h"
#include "support/TempDir.h"

namespace tarnwick::jobs {
namespace {

using test::MemoryInput;

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

// Every block, joined; each block also has its slack read, which the sanitizers check.
std::string ReadAll(ReadAhead& reader, std::size_t capacity) {
  std::string all;
  std::string_view block;
  char sum = 0;
  while (reader.NextBlock(block)) {
    EXPECT_LE(block.size(), capacity);
    EXPECT_FALSE(block.empty());
    all.append(block);
    for (std::size_t i = 0; i < text::LineReader::kSlack; ++i)
      sum ^= block.data()[block.size() + i];
  }
  (void)sum;
  return all;
}

TEST(ReadAhead, GivesEveryByteOnceInOrder) {
  struct Case {
    std::size_t size, capacity, chunk;
  };
  const Case cases[] = {
      {0, 16, 16},
      {1, 16, 16},
      {16, 16, 16},
      {17, 16, 16},
      {1000, 7, 3},
      {100000, 4096, 100},
      {20000, 1, 1000},
      {3 << 20, 1 << 20, 1 << 20},
      {999999, 65536, std::string::npos},
  };
  for (const Case& c : cases) {
    const std::string bytes = Bytes(c.size);
    MemoryInput input(bytes);
    input.InReadsOf(c.chunk);
    ReadAhead reader(input, c.capacity);
    EXPECT_EQ(ReadAll(reader, c.capacity), bytes) << c.size << " " << c.capacity << " " << c.chunk;
    EXPECT_FALSE(reader.Error());
    std::string_view block;
    EXPECT_FALSE(reader.NextBlock(block)) << "the end stays the end";
  }
}

TEST(ReadAhead, AFailureComesAfterTheBytesBeforeIt) {
  for (const std::size_t failAt : {0u, 1u, 4095u, 4096u, 50000u}) {
    const std::string bytes = Bytes(100000);
    MemoryInput input(bytes, failAt);
    ReadAhead reader(input, 4096);
    EXPECT_EQ(ReadAll(reader, 4096), bytes.substr(0, failAt)) << failAt;
    EXPECT_EQ(reader.Error(), std::errc::io_error) << failAt;
  }
}

TEST(ReadAhead, GivingUpEarlyStopsTheThread) {
  // As when the report is left after its first block: the thread, with every buffer full and
  // waiting for one to come back, must still end.
  for (const int blocks : {0, 1, 2, 5}) {
    const std::string bytes = Bytes(1 << 20);
    MemoryInput input(bytes);
    ReadAhead reader(input, 4096);
    std::string_view block;
    for (int i = 0; i < blocks; ++i) ASSERT_TRUE(reader.NextBlock(block));
  }
}

TEST(SurveyFile, ABigFileReadAheadCountsWhatItsWholeTextHolds) {
  // Big enough to be read ahead, with every kind of line end, commands and descriptions across
  // the blocks' borders.
  const std::string unit = "text\r@LOCATE(10,5)\r\ncr lf\r\nlf\n\r" +
                           std::string(header::kDescriptionStart) + "\rVIEWER.LZH\r" +
                           std::string(header::kDescriptionEnds[0]) + "\r";
  std::string text;
  while (text.size() < static_cast<std::size_t>(run::kSecondThreadFrom) + 3 * 1000003) text += unit;
  test::TempDir dir;
  test::WriteFile(dir / "big.txt", text);
  FileInfo info;
  fs::PosixFileSystem disk;
  ASSERT_FALSE(SurveyFile(disk, dir / "big.txt", info));
  const test::ReportCounts expected = test::CountWhole(text);
  EXPECT_EQ((test::ReportCounts{info.crlf, info.cr, info.lf, info.locate, info.headers}), expected);
  EXPECT_GT(expected.headers, 0);
  EXPECT_GT(expected.locate, 0);
}

}  // namespace
}  // namespace tarnwick::jobs
