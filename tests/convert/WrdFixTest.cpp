#include "convert/WrdFix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <random>

#include "jobs/JobTable.h"
#include "support/RewriteFixture.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/WrdModel.h"
#include "text/LineReader.h"

namespace tarnwick::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

std::string Exchanged(const std::string& line, std::int64_t* count = nullptr) {
  std::string out;
  const auto n = ExchangeLocate(line, out);
  if (count != nullptr) *count = n;
  return n > 0 ? out : line;
}

TEST(ExchangeLocate, WorkedExamples) {
  struct Case {
    std::string read, written;
    std::int64_t exchanges;
  } cases[] = {
      {"@LOCATE(10,5)\x82\xE6\x82\xA4\x82\xB1\x82\xBB",
       "@LOCATE(5;10)\x82\xE6\x82\xA4\x82\xB1\x82\xBB", 1},
      {"x@locate( 3 , 12 )abc", "x@locate( 12 ; 3 )abc", 1},
      {"@LOCATE(1,2)@LOCATE(30,4)", "@LOCATE(2;1)@LOCATE(4;30)", 2},
      {"@WAIT(1)@LOCATE(40,20)", "@WAIT(1)@LOCATE(20;40)", 1},
      {"@LOCATE(1,2,3)", "@LOCATE(2,3;1)", 1},
      {"@LOCATE(2,3;1)", "@LOCATE(3;1;2)", 1},  // a second run moves the next argument
      {"@LOCATE(,7)", "@LOCATE(7;)", 1},
      {"@LOCATE(5) A,B", "@LOCATE(5) A,B", 0},
      {"@LOCATE(2;1)", "@LOCATE(2;1)", 0},
      {"@LOCATE(1,2", "@LOCATE(1,2", 0},
      {"@Locate(2,9)", "@Locate(9;2)", 1},
      {"\x83\x40LOCATE(1,2)", "\x83\x40LOCATE(1,2)", 0},  // "ァ" ends in the byte of "@"
      {"@LOCATE(\x83\x5C,\x83\x5C\x83\x40)", "@LOCATE(\x83\x5C\x83\x40;\x83\x5C)", 1},
      {"@LOCATE(1\x83,2)", "@LOCATE(1\x83,2)", 0},  // 0x83 0x2C is one character, not a comma
      {"", "", 0},
  };
  for (const auto& c : cases) {
    std::int64_t count = -1;
    EXPECT_EQ(Exchanged(c.read, &count), c.written) << c.read;
    EXPECT_EQ(count, c.exchanges) << c.read;
  }
}

// The exchange exactly as the rule states it, from the model the fuzz target uses too.
std::int64_t ReferenceExchange(const std::string& line, std::string& out) {
  out = line;
  return test::ExchangeStepByStep(out);
}

TEST(ExchangeLocate, AgreesWithTheStepByStepRuleOnRandomLines) {
  const std::vector<std::string> tokens = {
      "@LOCATE(", "@locate(", "@LoCaTe(", ",",        ",",       ")", ")",    "(",    ";", "1",
      "23",       " ",        "\x83\x40", "\x83\x5C", "LOCATE(", "@", "\x83", "\xB1", "x"};
  std::mt19937 random(20261220);
  for (int round = 0; round < 30000; ++round) {
    std::string line;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) line += tokens[random() % tokens.size()];
    std::string expected;
    const auto expectedCount = ReferenceExchange(line, expected);
    std::int64_t count = -1;
    ASSERT_EQ(Exchanged(line, &count), expected) << ::testing::PrintToString(line);
    ASSERT_EQ(count, expectedCount) << ::testing::PrintToString(line);
  }
}

// The line itself as the source to read again from; every read must lie inside it.
struct LineAsSource final : LineSource {
  std::string_view line;
  int reads = 0;
  std::error_code ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    EXPECT_LE(static_cast<std::size_t>(offset) + size, line.size());
    line.copy(buffer, size, static_cast<std::size_t>(offset));
    ++reads;
    return {};
  }
};

struct Streamed {
  std::string text;
  std::int64_t exchanges = 0;
  int reads = 0;  // of the source
};

// The line fed to an exchanger in pieces of the sizes `nextSize` gives.
Streamed Stream(const std::string& line, std::size_t holdLimit,
                const std::function<std::size_t()>& nextSize) {
  struct {
    std::string text;
    void Write(std::string_view bytes) { text.append(bytes); }
  } sink;
  LineAsSource source;
  source.line = line;
  LocateExchanger exchanger(source, {}, holdLimit);
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t size = std::min(line.size() - at, nextSize());
    exchanger.Feed(std::string_view(line).substr(at, size), static_cast<std::int64_t>(at), sink);
    at += size;
  }
  exchanger.EndLine(sink);
  return {sink.text, exchanger.Exchanges(), source.reads};
}

// A file's line arrives in pieces of any size, cut anywhere: inside a command, between the two
// bytes of a character, between "@" and "LOCATE(". With a hold limit of 0, every stretch of
// arguments that spans two pieces is read again from the source instead of held.
TEST(LocateExchanger, PiecesOfAnySizeGiveTheWholeLinesResult) {
  const std::vector<std::string> tokens = {"@LOCATE(", "@locate(", ",",    ")",       "(", "1",
                                           "@",        "\x83\x40", "\x83", "LOCATE(", "x", ";"};
  std::mt19937 random(1220);
  int rereads = 0;
  for (const std::size_t holdLimit : {LocateExchanger::kHoldLimit, std::size_t{0}}) {
    for (int round = 0; round < 20000; ++round) {
      std::string line;
      const int length = static_cast<int>(random() % 30);
      for (int i = 0; i < length; ++i) line += tokens[random() % tokens.size()];
      std::string whole;
      const auto expectedCount = ExchangeLocate(line, whole);
      const Streamed streamed = Stream(line, holdLimit, [&] { return std::size_t{random() % 5}; });
      ASSERT_EQ(streamed.text, whole) << ::testing::PrintToString(line) << " limit " << holdLimit;
      ASSERT_EQ(streamed.exchanges, expectedCount);
      if (holdLimit == LocateExchanger::kHoldLimit) {
        ASSERT_EQ(streamed.reads, 0);
      }
      rereads += streamed.reads;
    }
  }
  EXPECT_GT(rereads, 1000);  // the second round did read again
}

// Arguments far longer than the hold limit, with and without a comma, a ")" or a second command,
// in pieces of the reader's size: the same bytes as the exchange of the line held whole.
TEST(LocateExchanger, ArgumentsLongerThanTheHoldLimitAreReadAgain) {
  const std::string longText(3 * 1024 * 1024 + 17, 'x');
  const std::string cases[] = {
      "a@LOCATE(" + longText + ",5)b",
      "@LOCATE(1," + longText + ")",
      "@LOCATE(" + longText + ")",
      "@LOCATE(" + longText,
      "@LOCATE(" + longText + ",@locate(" + longText + ",\x83\x40" + longText + ")z",
      "@LOCATE(1,@LOCATE(" + longText + ")",
  };
  for (const std::string& line : cases) {
    std::string whole;
    const auto expectedCount = ExchangeLocate(line, whole);
    const Streamed streamed = Stream(line, LocateExchanger::kHoldLimit,
                                     [] { return text::LineReader::kDefaultCapacity; });
    EXPECT_TRUE(streamed.text == whole) << line.substr(0, 20) << "... " << line.size();
    EXPECT_EQ(streamed.exchanges, expectedCount);
    EXPECT_GT(streamed.reads, 0);
  }
}

TEST(ExchangeLocate, ExchangesThatMakeNewCommandsAgreeWithTheRule) {
  // Each exchange moves another command in front of its own arguments.
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "@LOCATE(,";
  nested += ")";
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += "@LOCATE(" + std::to_string(i) + "," + std::to_string(i) + ")";
  for (const std::string& line :
       std::vector<std::string>{nested, nested + nested, many, "@LOCATE(@LOCATE(1,2),3)"}) {
    std::string expected;
    const auto expectedCount = ReferenceExchange(line, expected);
    std::int64_t count = -1;
    EXPECT_EQ(Exchanged(line, &count), expected);
    EXPECT_EQ(count, expectedCount);
  }
}

using WrdFixture = test::RewriteFixture;

TEST_F(WrdFixture, AFileWithoutAnExchangeStaysExactlyAsItWas) {
  const std::string file = dir / "song.wrd";
  for (const std::string& contents :
       {std::string("@WAIT(1)\nno command\n"), std::string("@LOCATE(2;1)\rx\r"), std::string(""),
        std::string("text\r\n@LOCATE(5) A,B")}) {
    WriteFile(file, contents);
    ::chmod(file.c_str(), 0604);
    const timespec times[2] = {{1000, 0}, {2000, 7}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    FileOpen1(ctx, file);
    EXPECT_EQ(ReadFile(file), contents);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    EXPECT_FALSE(Exists(dir / "song.bak"));  // whatever the check box says
    EXPECT_EQ(state.FileCount, 0);
  }
  EXPECT_FALSE(ctx.failures.Pending());
}

TEST_F(WrdFixture, AChangedFileGetsCrLfThroughoutAndItsBackup) {
  const std::string file = dir / "song.wrd";
  const std::string before = "@LOCATE(10,5)hello\rplain\n@locate(1,2)";
  WriteFile(file, before);
  FileOpen1(ctx, file);
  EXPECT_EQ(ReadFile(file), "@LOCATE(5;10)hello\r\nplain\n@locate(2;1)\r\n");
  EXPECT_EQ(ReadFile(dir / "song.bak"), before);
  EXPECT_EQ(state.FileCount, 1);

  // Run again over the repaired file (answering Yes to replace the backup): nothing changes, and
  // the backup, the only copy of the original bytes, stays as it is.
  host.AnswerYesNo(true);
  FileOpen1(ctx, file);
  EXPECT_EQ(state.FileCount, 1);
  EXPECT_EQ(ReadFile(dir / "song.bak"), before);
  EXPECT_EQ(ReadFile(file), "@LOCATE(5;10)hello\r\nplain\n@locate(2;1)\r\n");
}

TEST_F(WrdFixture, CountLinesFollowTheExchanges) {
  state.FileCount = 2;  // the third changed file of a run
  state.KeepBackups = false;
  const std::string file = dir / "third.wrd";
  WriteFile(file, "@LOCATE(1,2)\r\n@LOCATE(3,4)@LOCATE(5,6)\r\n");
  ctx.texts = jobs::FindJob("wrd")->progress;
  FileOpen1(ctx, file);
  EXPECT_EQ(host.countLines,
            (std::vector<std::string>{"変更ﾌｧｲﾙ数: 2   変更数: 0", "変更ﾌｧｲﾙ数: 2   変更数: 1",
                                      "変更ﾌｧｲﾙ数: 2   変更数: 2", "変更ﾌｧｲﾙ数: 2   変更数: 3",
                                      "変更ﾌｧｲﾙ数: 3   変更数: 3"}));
  EXPECT_FALSE(Exists(dir / "third.bak"));
}

}  // namespace
}  // namespace tarnwick::convert
