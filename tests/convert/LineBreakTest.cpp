#include "convert/LineBreakWorker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "convert/CrLfCopier.h"
#include "fs/PosixFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/MemoryFiles.h"
#include "support/RewriteFixture.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::convert {
namespace {

using test::Exists;
using test::MemoryInput;
using test::MemoryOutput;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

using LineBreakFixture = test::RewriteFixture;

TEST_F(LineBreakFixture, EveryLineEndsInCrLf) {
  struct Case {
    std::string input, output;
  } cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"a\nb\n", "a\nb\n\r\n"},
      {"a\n\rb", "a\n\r\nb\r\n"},
      {"", ""},
      {"\r\n\r\n", "\r\n\r\n"},
      {"x\x1Ay\x1A", "x\x1Ay\x1A\r\n"},
      // three lines of Japanese text with CR-only ends: the characters are untouched
      {"\x93\xFA\x96\x7B\r\x8C\xEA\r\x83\x5C\r", "\x93\xFA\x96\x7B\r\n\x8C\xEA\r\n\x83\x5C\r\n"},
  };
  const std::string file = dir / "memo.txt";
  state.KeepBackups = false;
  for (const auto& c : cases) {
    WriteFile(file, c.input);
    state.FileCount = 0;
    FileOpen2(ctx, file);
    EXPECT_EQ(ReadFile(file), c.output) << ::testing::PrintToString(c.input);
    EXPECT_EQ(state.FileCount, 1);  // counted even when nothing had to change
    EXPECT_FALSE(Exists(dir / "memo.bak"));
  }
  EXPECT_FALSE(ctx.failures.Pending());
}

TEST_F(LineBreakFixture, KeepsTheOldContentsAsBackupWhenAsked) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "a\rb");
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(file), "a\r\nb\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "a\rb");

  // A second run finds the backup: No leaves both files alone and counts nothing.
  host.AnswerYesNo(false);
  FileOpen2(ctx, file);
  EXPECT_EQ(state.FileCount, 1);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "a\rb");
  EXPECT_EQ(host.calls.back(), "Ask");  // the file stays shown at 0 %
}

TEST_F(LineBreakFixture, ABigFileIsWrittenBehindAsAnyOther) {
  std::string text, converted;
  for (int i = 0; text.size() <= CrLfCopier::kWriteBehindFrom; ++i) {
    const std::string line = "\x93\xFA\x96\x7B line " + std::to_string(i);
    text += line + "\r";
    converted += line + "\r\n";
  }
  const std::string file = dir / "big.txt";
  WriteFile(file, text);
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(file), converted);
  EXPECT_EQ(ReadFile(dir / "big.bak"), text);
  EXPECT_EQ(state.FileCount, 1);
  EXPECT_FALSE(ctx.failures.Pending());
}

TEST_F(LineBreakFixture, ShowsTheFileAndTheCount) {
  const std::string file = dir / "Long.TXT";
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line of text\r";
  WriteFile(file, text);
  state.FileCount = 4;
  ctx.texts = jobs::FindJob("crlf")->progress;
  FileOpen2(ctx, file);
  EXPECT_EQ(host.calls.front(), "Begin 変更中のﾌｧｲﾙ: " + file);
  EXPECT_EQ(host.countLines, (std::vector<std::string>{"変更ﾌｧｲﾙ数: 4", "変更ﾌｧｲﾙ数: 5"}));
  EXPECT_LE(host.percents.size(), 100u);
  EXPECT_LT(host.percents.back(), 100);  // line ends are not counted as consumed
  EXPECT_EQ(host.calls.back(), "Finish");

  // An empty file goes straight to the full bar.
  const std::string empty = dir / "empty.txt";
  WriteFile(empty, "");
  host.percents.clear();
  FileOpen2(ctx, empty);
  EXPECT_TRUE(host.percents.empty());
  EXPECT_EQ(state.FileCount, 6);
}

TEST_F(LineBreakFixture, TwoFilesSharingABackupName) {
  WriteFile(dir / "memo.txt", "t\r");
  WriteFile(dir / "memo.doc", "d\r");
  host.AnswerYesNo(true);
  fs::PosixFileSystem disk;
  jobs::FileOpen(*jobs::FindJob("crlf"), state, host, disk, {dir.Path(), {"memo.txt", "memo.doc"}});
  EXPECT_EQ(state.FileCount, 2);
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "d\r");  // Yes replaced the first file's backup
}

// The bulk copy must give exactly the bytes and the progress of a copy line by line, wherever the
// reads and its vector loads cut the text.
struct Converted {
  std::string bytes;
  std::vector<int> percents;
};

Converted LineByLine(const std::string& input) {
  MemoryInput in(input);
  text::LineReader reader(in);
  test::ScriptedHost host;
  run::Progress progress(host);
  progress.BeginFile("", "");
  Converted result;
  std::string line;
  std::int64_t consumed = 0;
  while (reader.NextLine(line)) {
    result.bytes += line + "\r\n";
    consumed += static_cast<std::int64_t>(line.size());
    progress.Percent(consumed, static_cast<std::int64_t>(input.size()));
  }
  result.percents = host.percents;
  return result;
}

// Files from this size on are written behind: 0 always, kInline never.
constexpr std::int64_t kInline = INT64_MAX;

// With `wide` false, the copy keeps to its 16-byte loads also where the machine has wider ones.
Converted InBulk(const std::string& input, std::size_t capacity, std::int64_t behindFrom = kInline,
                 bool wide = true) {
  MemoryInput in(input);
  text::LineReader reader(in, capacity);
  MemoryOutput file;
  test::ScriptedHost host;
  run::Progress progress(host);
  progress.BeginFile("", "");
  {
    BufferedWriter out(file);
    CrLfCopier copier(out, progress, static_cast<std::int64_t>(input.size()), behindFrom, wide);
    std::string_view block;
    while (reader.NextBlock(block)) copier.Copy(block);
    EXPECT_FALSE(copier.Finish());
    out.Flush();
  }
  return {file.data, host.percents};
}

TEST(CrLfCopier, AgreesWithTheLineByLineCopy) {
  std::mt19937 random(1995);
  const char alphabet[] = {'a', 'b', '\r', '\r', '\n', '\x83', ' '};
  const auto randomText = [&](std::size_t size) {
    std::string input(size, 'x');
    for (char& c : input) c = alphabet[random() % sizeof alphabet];
    return input;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string input = randomText(random() % 90);
    const Converted expected = LineByLine(input);
    for (std::size_t capacity : {1u, 2u, 3u, 15u, 16u, 17u, 33u, 4096u}) {
      for (const bool wide : {true, false}) {
        const Converted bulk = InBulk(input, capacity, kInline, wide);
        ASSERT_EQ(bulk.bytes, expected.bytes) << ::testing::PrintToString(input) << " " << capacity;
        ASSERT_EQ(bulk.percents, expected.percents) << ::testing::PrintToString(input);
      }
    }
    for (std::size_t capacity : {1u, 17u}) {
      const Converted behind = InBulk(input, capacity, 0);
      ASSERT_EQ(behind.bytes, expected.bytes) << ::testing::PrintToString(input) << " " << capacity;
      ASSERT_EQ(behind.percents, expected.percents) << ::testing::PrintToString(input);
    }
  }
  // Texts long enough that most vectors lie between two steps of the progress, where their line
  // ends are counted all at once.
  for (int round = 0; round < 40; ++round) {
    const std::string input = randomText(5000 + random() % 20000);
    const Converted expected = LineByLine(input);
    for (std::size_t capacity : {31u, 64u, 1000u, 4096u}) {
      for (const bool wide : {true, false}) {
        const Converted bulk = InBulk(input, capacity, kInline, wide);
        ASSERT_EQ(bulk.bytes, expected.bytes) << round << " " << capacity << " " << wide;
        ASSERT_EQ(bulk.percents, expected.percents) << round << " " << capacity << " " << wide;
      }
    }
  }
  // Long texts, so that the copy also runs across its own parts and the writer's flushes, and
  // written behind, through every buffer of the thread more than once.
  for (const std::string unit : {"line of text\r", "crlf line\r\n", "lf\nand cr\r", "\r"}) {
    std::string input;
    while (input.size() < 2000000) input += unit;
    input += "last";
    const Converted expected = LineByLine(input);
    for (const std::int64_t behindFrom : {kInline, std::int64_t{0}}) {
      for (const bool wide : {true, false}) {
        const Converted bulk = InBulk(input, text::LineReader::kDefaultCapacity, behindFrom, wide);
        ASSERT_EQ(bulk.bytes, expected.bytes) << unit << " " << behindFrom << " " << wide;
        ASSERT_EQ(bulk.percents, expected.percents) << unit << " " << behindFrom << " " << wide;
      }
    }
  }
}

// An output that fails every write that would take it past `room` bytes, and counts the writes
// asked for after the first failure.
class FullOutput final : public fs::OutputFile {
 public:
  explicit FullOutput(std::size_t room) : room_(room) {}
  std::string data;
  int writesAfterFailure = 0;
  std::error_code Write(std::string_view bytes) override {
    if (failed_) ++writesAfterFailure;
    if (data.size() + bytes.size() > room_) {
      failed_ = true;
      return std::make_error_code(std::errc::no_space_on_device);
    }
    data.append(bytes);
    return {};
  }
  std::error_code Close() override { return {}; }

 private:
  std::size_t room_;
  bool failed_ = false;
};

TEST(CrLfCopier, WritingBehindStopsAtTheFirstFailure) {
  std::string input;
  while (input.size() < 4000000) input += "a line of text\r";
  const std::string converted = LineByLine(input).bytes;
  for (const std::size_t room : {std::size_t{0}, std::size_t{1000000}, converted.size() - 1}) {
    MemoryInput in(input);
    text::LineReader reader(in);
    FullOutput file(room);
    test::ScriptedHost host;
    run::Progress progress(host);
    BufferedWriter out(file);
    CrLfCopier copier(out, progress, static_cast<std::int64_t>(input.size()), 0);
    std::string_view block;
    while (reader.NextBlock(block)) {
      copier.Copy(block);
      if (copier.Error()) break;
    }
    std::error_code ec = copier.Finish();
    if (!ec) ec = out.Flush();  // the last piece may wait in the writer's buffer, as in a rewrite
    EXPECT_EQ(ec, std::errc::no_space_on_device) << room;
    EXPECT_EQ(file.writesAfterFailure, 0) << room;
    EXPECT_EQ(file.data, converted.substr(0, file.data.size())) << room;
  }
}

TEST(CrLfCopier, GivingUpWhileWritingBehindStopsTheThread) {
  // As when a read fails or a signal comes: the copier goes without Finish(), while buffers are
  // still waiting for the thread. It waits for the thread, which leaves what it was still handed;
  // what was written is the start of the new contents.
  std::string input;
  while (input.size() < 4000000) input += "a line of text\r";
  MemoryOutput file;
  {
    test::ScriptedHost host;
    run::Progress progress(host);
    BufferedWriter out(file);
    CrLfCopier copier(out, progress, static_cast<std::int64_t>(input.size()), 0);
    std::string copy = input + std::string(text::LineReader::kSlack, '\r');
    copier.Copy(std::string_view(copy.data(), input.size()));
  }
  const std::string written = file.data;
  EXPECT_EQ(written, LineByLine(input).bytes.substr(0, written.size()));
}

}  // namespace
}  // namespace tarnwick::convert
