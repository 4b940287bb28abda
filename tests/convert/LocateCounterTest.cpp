// The report's command count agrees with the WRD fix's exchanges, line for line, however the
// bytes are cut into blocks.
#include "convert/LocateCounter.h"

#include <gtest/gtest.h>

#include <random>

#include "convert/WrdFix.h"
#include "support/MemoryFiles.h"
#include "text/LineReader.h"

namespace tarnwick::convert {
namespace {

// What the WRD fix exchanges in the file, line by line.
std::int64_t Exchanges(const std::string& file) {
  test::MemoryInput input(file);
  text::LineReader reader(input);
  // The rewritten line in out is ignored here. Only the number that ExchangeLocate returns is
  // added up, line by line.
  std::string line, out;
  std::int64_t exchanges = 0;
  while (reader.NextLine(line)) exchanges += convert::ExchangeLocate(line, out);
  return exchanges;
}

// One counter sees the whole file in order, so whatever it knows at the end of a block has to
// carry over into the next Scan. An empty file makes no Scan at all. For other files blockSize
// must be above zero, or the loop would never advance.
std::int64_t Counted(const std::string& file, std::size_t blockSize) {
  LocateCounter counter;
  for (std::size_t at = 0; at < file.size(); at += blockSize) {
    // substr cuts the last block to what is left: the 16 bytes of "@LOCATE(10,5)x\r\n" in blocks
    // of 5 give 5, 5, 5 and 1.
    counter.Scan(std::string_view(file).substr(at, blockSize));
  }
  return counter.Count();
}

TEST(LocateCounter, CountsWhatTheFixExchanges) {
  const struct {
    const char* what;
    std::string file;
    std::int64_t count;
  } cases[] = {
      {"one command", "@LOCATE(10,5)x\r\n", 1},
      {"either case, already exchanged ones left", "@locate(1,2)@LOCATE(3;4)@LoCaTe(5,6)\r", 2},
      {"no ) on the line: nothing", "@LOCATE(1,2\r)\r", 0},
      {"the ) before the ,", "@LOCATE(1)2,3)\r", 0},
      {"a command inside the first argument is passed over", "@LOCATE(@LOCATE(1,2)\r", 1},
      {"commands between the , and the ) count too", "@LOCATE(1,@LOCATE(2,@LOCATE(3,4)\r", 3},
      {"one after it without a , before the ) ends the stretch", "@LOCATE(1,@LOCATE(2)@LOCATE(3,4)",
       2},
      {"the second byte of ァ is no @", "\x83@LOCATE(1,2)\r", 0},
      {"the second byte of ァ is no @, the @ after it is", "\x83@@LOCATE(1,2)\r", 1},
      {"the second byte of a character is no L", "@\x83LOCATE(1,2)\r", 0},
      {"a double-byte character inside the command breaks it", "@LOC\x83\x41TE(1,2)\r", 0},
      {"a lead byte takes the , after it", "@LOCATE(1\x83,2,3)\r", 1},
      {"a lead byte takes the ) after it", "@LOCATE(1,2\x83)3)\r", 1},
      {"a lead byte before a CR is a character of its own", "\x83\r@LOCATE(1,2)", 1},
      {"an LF alone is a byte of the line", "@LOCATE(1,\n2)\n@LOCATE(3,4)\r\n", 2},
      {"two lead bytes make one character", "\x83\x83@LOCATE(1,2)", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exchanges(c.file), c.count) << c.what;  // the table says what the fix does
    // Blocks of one byte put a cut between every two bytes. In "\x83@LOCATE(1,2)" the lead byte
    // then arrives in one Scan and the @ it takes in the next, and the count must still be 0. The
    // file's own size gives the uncut run.
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{5}, c.file.size()}) {
      EXPECT_EQ(Counted(c.file, blockSize), c.count) << c.what << ", blocks of " << blockSize;
    }
  }
}

TEST(LocateCounter, AgreesWithTheFixOnRandomScripts) {
  const std::vector<std::string> pieces = {
      "@LOCATE(", "@locate(", "@LOCATE",  "@",    ",",  ")",    "(",  ";", "1",
      "ab",       "\x83",     "\x83\x40", "\xE0", "\r", "\r\n", "\n", " "};
  // The seed is fixed and the numbers are used directly with %, so each run builds the same
  // scripts and a failure can be repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 400; ++round) {
    std::string file;
    const int length = 1 + static_cast<int>(random() % 60);
    // Pieces join freely: a "\x83" drawn before "@LOCATE(" takes the @ as its second byte, and a
    // command may be left without its , or its ).
    for (int i = 0; i < length; ++i) file += pieces[random() % pieces.size()];
    const std::int64_t expected = Exchanges(file);
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{7}, file.size()}) {
      ASSERT_EQ(Counted(file, blockSize), expected)
          << ::testing::PrintToString(file) << ", blocks of " << blockSize;
    }
  }
}

}  // namespace
}  // namespace tarnwick::convert
