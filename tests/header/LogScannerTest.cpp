#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "fs/PosixFileSystem.h"
#include "header/LineClass.h"
#include "header/LogScanner.h"
#include "support/FaultyFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/MemoryFiles.h"
#include "support/TempDir.h"
#include "text/LineReader.h"

namespace tarnwick::header {
namespace {

using test::DirectoryContents;
using test::HeadersRun;
using test::Log;
using test::RunHeaders;
using test::Sjis;
using test::TempDir;
using test::WriteFile;

using Contents = std::map<std::string, std::string>;

// The worked example: each line with its class and the header file it ends up in.
TEST(FileOpen3, WorkedExample) {
  struct Row {
    const char* line;
    LineClass kind;
    const char* storedIn;  // the header file that holds this line, or ""
  };
  const Row rows[] = {
      {"番号 (改行で次頁)", LineClass::PagePrompt, ""},
      {"＞12", LineClass::PagePrompt, ""},
      {"補足説明：", LineClass::DescriptionStart, ""},
      {"【ソフト名】サンプル表示", LineClass::Ordinary, "VIEWER.doc"},
      {"【ファイル名】VIEWER.LZH", LineClass::Ordinary, "VIEWER.doc"},
      {"  画像を表示します。", LineClass::Ordinary, "VIEWER.doc"},
      {"more>", LineClass::PagePrompt, ""},
      {"", LineClass::Ordinary, "VIEWER.doc"},
      {"処理 (1:ダウンロード  S:次データ  E:終了)", LineClass::DescriptionEnd, ""},
      {"＞S", LineClass::PagePrompt, ""},
      {"補足説明：", LineClass::DescriptionStart, ""},
      {"ドキュメントのみです。", LineClass::Ordinary, "1.doc"},
      {"処理 (1:ダウンロード  E:終了)", LineClass::DescriptionEnd, ""},
      {"補足説明：", LineClass::DescriptionStart, ""},
      {"【ファイル名】VIEWER.LZH", LineClass::Ordinary, "VIEWER.1"},
      {"項目 (1:OK  2:NG  E:終了)", LineClass::DescriptionEnd, ""},
      {"プロトコル (1:XMODEM  2:BPLUS  E:終了)", LineClass::DescriptionEnd, ""},
  };
  std::vector<std::string> lines;
  Contents expected;
  for (const auto& row : rows) {
    EXPECT_EQ(ClassifyLine(Sjis(row.line)), row.kind) << row.line;
    lines.emplace_back(row.line);
    if (*row.storedIn != '\0') expected[row.storedIn] += Sjis(row.line) + "\r\n";
  }
  TempDir logs, out;
  WriteFile(logs / "nifty.log", Log(lines));

  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "nifty.log"});

  EXPECT_EQ(DirectoryContents(out.Path()), expected);
  EXPECT_EQ(run.outcome.fileCount, 3);
  EXPECT_EQ(run.outcome.failures, 0);
  EXPECT_TRUE(run.host.messages.empty());
  EXPECT_EQ(run.host.countLines,
            (std::vector<std::string>{"作成数: 0", "作成数: 1", "作成数: 2", "作成数: 3"}));
}

// Small logs and what the output directory holds afterwards (file name -> its lines).
TEST(FileOpen3, ScanCases) {
  using Files = std::map<std::string, std::vector<std::string>>;
  struct Case {
    const char* what;
    std::vector<std::string> log;
    Files files;
  };
  const std::string end = "処理 (1:ダウンロード  E:終了)";
  const Case cases[] = {
      {"the start line trimmed; the text with more after it, or a single-byte colon, is none",
       {"  補足説明：  ", "A.LZH", end, "補足説明：です", "B.LZH", end, "補足説明:", "C.LZH", end},
       {{"A.doc", {"A.LZH"}}}},
      {"a prompt that differs by one space is written and does not end the description",
       {"補足説明：", "処理 (1:ダウンロード E:終了)", "A.LZH", end},
       {{"A.doc", {"処理 (1:ダウンロード E:終了)", "A.LZH"}}}},
      {"page prompts are left out, lines that only contain them are written",
       {"補足説明：", "  ＞", "more>x", "番号 (改行で次頁)", "a ＞ b", "see more>", end},
       {{"1.doc", {"a ＞ b", "see more>"}}}},
      {"a second start line is an ordinary line of the description",
       {"補足説明：", "A.LZH", "補足説明：", "B.LZH", end},
       {{"B.doc", {"A.LZH", "補足説明：", "B.LZH"}}}},
      {"end prompts and download markers while waiting do nothing",
       {"－ダウンロード開始－", end, "ファイル名 (改行のみで終了)", "－ダウンロード終了－",
        "X.LZH"},
       {}},
      {"empty lines and leading spaces stay",
       {"補足説明：", "", "   indented", "", "－ダウンロード開始－"},
       {{"1.doc", {"", "   indented", ""}}}},
      {"every one of the eight prompts ends a description",
       {"補足説明：", "a", "処理 (1:ダウンロード  S:次データ  E:終了)",
        "補足説明：", "b", "処理 (1:ダウンロード  E:終了)",
        "補足説明：", "c", "項目 (1:OK  2:NG  E:終了)",
        "補足説明：", "d", "プロトコル (1:XMODEM  2:BPLUS  E:終了)",
        "補足説明：", "e", "ダウンロードファイルを格納する準備をしてください (BPLUS)",
        "補足説明：", "f", "ファイル名 (改行のみで終了)",
        "補足説明：", "g", "－ダウンロード開始－",
        "補足説明：", "h", "－ダウンロード終了－"},
       {{"1.doc", {"a"}},
        {"2.doc", {"b"}},
        {"3.doc", {"c"}},
        {"4.doc", {"d"}},
        {"5.doc", {"e"}},
        {"6.doc", {"f"}},
        {"7.doc", {"g"}},
        {"8.doc", {"h"}}}},
      {"the last line that names a file decides",
       {"補足説明：", "【ファイル名】VIEWER.LZH", "【動作環境】Windows 3.1", end},
       {{"3.doc", {"【ファイル名】VIEWER.LZH", "【動作環境】Windows 3.1"}}}},
      {"a line without a name leaves the name found before",
       {"補足説明：", "【ファイル名】VIEWER.LZH", "VER1.00A.LZH", "。", end},
       {{"VIEWER.doc", {"【ファイル名】VIEWER.LZH", "VER1.00A.LZH", "。"}}}},
      {"a log that ends inside a description leaves it in wp_hed.tmp, unnamed and uncounted",
       {"補足説明：", "A.LZH", end, "補足説明：", "B.LZH", "more"},
       {{"A.doc", {"A.LZH"}}, {"wp_hed.tmp", {"B.LZH", "more"}}}},
      {"a log without a start line creates nothing, not even wp_hed.tmp",
       {"【ファイル名】VIEWER.LZH", end},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir logs, out;
    WriteFile(logs / "a.log", Log(c.log));
    HeadersRun run;
    fs::PosixFileSystem disk;
    RunHeaders(run, disk, out.Path(), {logs / "a.log"});
    Contents expected;
    std::int64_t stored = 0;
    for (const auto& [name, lines] : c.files) {
      expected[name] = Log(lines);
      if (name != "wp_hed.tmp") ++stored;
    }
    EXPECT_EQ(DirectoryContents(out.Path()), expected);
    EXPECT_EQ(run.outcome.fileCount, stored);
    EXPECT_TRUE(run.host.messages.empty());
  }
}

TEST(FileOpen3, ReadsLinesByTheLineRule) {
  struct Case {
    const char* what;
    std::string log;
    Contents files;
  };
  const std::string start = Sjis("補足説明：");
  const std::string end = Sjis("－ダウンロード終了－");
  const Case cases[] = {
      {"LF alone is part of a line: one single line, nothing found",
       start + "\nA.LZH\n" + end + "\n",
       {}},
      {"CR alone ends a line, and every written line ends in CR LF",
       start + "\rA.LZH\r" + end,
       {{"A.doc", "A.LZH\r\n"}}},
      {"no line end after the last line", start + "\r\nx\r\n" + end, {{"1.doc", "x\r\n"}}},
      {"an empty log", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir logs, out;
    WriteFile(logs / "a.log", c.log);
    HeadersRun run;
    fs::PosixFileSystem disk;
    RunHeaders(run, disk, out.Path(), {logs / "a.log"});
    EXPECT_EQ(DirectoryContents(out.Path()), c.files);
  }
}

TEST(FileOpen3, ShowsTheLogWithItsCaseAndCountsAcrossLogs) {
  TempDir logs, out;
  const std::string end = "－ダウンロード終了－";
  WriteFile(logs / "Jan.LOG", Log({"補足説明：", "A.LZH", end}));
  WriteFile(logs / "empty.log", "");
  WriteFile(logs / "Feb.LOG", Log({"補足説明：", "B.LZH", end, "補足説明：", "C.LZH", end}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "Jan.LOG", logs / "empty.log", logs / "Feb.LOG"});

  EXPECT_EQ(run.outcome.fileCount, 3);
  const auto& calls = run.host.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Begin 作成中のﾌｧｲﾙ: " + (logs / "Jan.LOG")),
            calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Finish"), 3);
  // A description counts once it is complete, while the three wait for one flush at the run's
  // end; each log starts with the count so far, and the flush changes nothing in it.
  EXPECT_EQ(run.host.countLines, (std::vector<std::string>{"作成数: 0", "作成数: 1", "作成数: 1",
                                                           "作成数: 1", "作成数: 2", "作成数: 3"}));
}

// An empty log shows 100 % at once, without a percent in between.
TEST(FileOpen3, AnEmptyLogGoesStraightToTheFullBar) {
  TempDir logs, out;
  WriteFile(logs / "empty.log", "");
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "empty.log"});
  EXPECT_TRUE(run.host.percents.empty());
  EXPECT_EQ(run.host.calls.back(), "NotBusy");
  EXPECT_EQ(std::count(run.host.calls.begin(), run.host.calls.end(), "Finish"), 1);
}

// A description never continues into the next log; the next one empties what was left behind.
TEST(FileOpen3, StartsEveryLogWaiting) {
  TempDir logs, out;
  WriteFile(logs / "1.log", Log({"補足説明：", "A.LZH", "cut off"}));
  WriteFile(logs / "2.log",
            Log({"B.LZH", "－ダウンロード開始－", "補足説明：", "C.LZH", "－ダウンロード開始－"}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "1.log", logs / "2.log"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"C.doc", Log({"C.LZH"})}}));
  EXPECT_EQ(run.outcome.fileCount, 1);
}

// A log that cannot be opened writes nothing and the run goes on; one that fails while being read
// stores nothing from the description it was in, and says so at the end.
TEST(FileOpen3, ALogThatCannotBeReadStoresNothingFromIt) {
  TempDir logs, out;
  const std::string end = "－ダウンロード開始－";
  WriteFile(logs / "1.log", Log({"補足説明：", "A.LZH", end}));
  WriteFile(logs / "2.log", Log({"補足説明：", "B.LZH", end}));

  {
    fs::PosixFileSystem disk;
    test::FaultyFileSystem fs(disk);
    fs.OnlyKind(test::Call::OpenRead);
    fs.FailAt(1);
    HeadersRun run;
    RunHeaders(run, fs, out.Path(), {logs / "1.log", logs / "2.log"});
    EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"B.doc", Log({"B.LZH"})}}));
    EXPECT_EQ(run.outcome.fileCount, 1);
    ASSERT_EQ(run.host.messages.size(), 1u);
    EXPECT_NE(run.host.messages[0].text.find(logs / "1.log"), std::string::npos);
  }
  {
    // The description starts in the first buffer of the reader and would end in the second.
    std::string big(text::LineReader::kDefaultCapacity - 100, 'x');
    big += "\r\n" + Log({"補足説明：", "A.LZH", std::string(200, 'y'), end});
    WriteFile(logs / "big.log", big);
    fs::PosixFileSystem disk;
    test::FaultyFileSystem fs(disk);
    fs.OnlyKind(test::Call::Read);
    fs.FailAt(2);
    TempDir out2;
    HeadersRun run;
    RunHeaders(run, fs, out2.Path(), {logs / "big.log"});
    EXPECT_EQ(run.outcome.fileCount, 0);
    EXPECT_EQ(DirectoryContents(out2.Path()).count("A.doc"), 0u);
    EXPECT_EQ(run.host.messages.size(), 1u);
  }
}

// What a scan found, one line per event, and the percents it showed.
struct ScanRecord : LogScanner::Sink {
  std::vector<std::string> events;
  void BeginDescription() override { events.push_back("begin"); }
  std::string line;
  void CollectBytes(std::string_view bytes) override { line.append(bytes); }
  void EndCollectedLine() override {
    events.push_back("line " + line);
    line.clear();
  }
  void EndDescription() override { events.push_back("end"); }
};

struct ScanResult {
  std::vector<std::string> events;
  std::vector<int> percents;
  std::int64_t descriptions = 0;
  bool collecting = false;
  bool operator==(const ScanResult&) const = default;
};

// The log fed to the scanner in blocks of `blockSize` bytes, as the reader gives them.
void FeedInBlocks(LogScanner& scanner, const std::string& log, std::size_t blockSize) {
  test::MemoryInput input(log);
  input.InReadsOf(blockSize);
  text::LineReader reader(input);
  std::string_view block;
  while (reader.NextBlock(block)) scanner.Scan(block);
  scanner.Finish();
}

ScanResult ScanInBlocks(const std::string& log, std::size_t blockSize) {
  test::ScriptedHost host;
  run::Progress progress(host);
  ScanRecord record;
  LogScanner scanner(&record, &progress, static_cast<std::int64_t>(log.size()));
  FeedInBlocks(scanner, log, blockSize);
  return {record.events, host.percents, scanner.Descriptions(), scanner.Collecting()};
}

// The scanner without a sink or progress, which only counts: the descriptions, and whether the
// log ends inside one.
std::pair<std::int64_t, bool> CountInBlocks(const std::string& log, std::size_t blockSize) {
  LogScanner scanner(nullptr, nullptr, 0);
  FeedInBlocks(scanner, log, blockSize);
  return {scanner.Descriptions(), scanner.Collecting()};
}

// The scanner as it once was, line by line: each line read whole and classified on its own.
ScanResult ScanLineByLine(const std::string& log) {
  test::ScriptedHost host;
  run::Progress progress(host);
  ScanResult result;
  test::MemoryInput input(log);
  text::LineReader reader(input, 1);
  std::string line;
  std::int64_t consumed = 0;
  while (reader.NextLine(line)) {
    consumed += static_cast<std::int64_t>(line.size());
    const LineClass kind = ClassifyLine(line);
    if (kind != LineClass::PagePrompt) {
      if (!result.collecting) {
        if (kind == LineClass::DescriptionStart) {
          result.events.push_back("begin");
          result.collecting = true;
        }
      } else if (kind == LineClass::DescriptionEnd) {
        result.events.push_back("end");
        result.collecting = false;
        ++result.descriptions;
      } else {
        result.events.push_back("line " + line);
      }
    }
    progress.Percent(consumed, static_cast<std::int64_t>(log.size()));
  }
  result.percents = host.percents;
  return result;
}

// Lines that come close to a prompt, and every kind of line end: the scanner that skips the lines
// it waits through and classifies the others from their first bytes finds what the line-by-line
// one found, wherever the blocks are cut.
TEST(LogScanner, FindsWhatALineByLineScanFindsWhereverTheBlocksEnd) {
  const std::string start = Sjis("補足説明：");
  const std::string end = Sjis("処理 (1:ダウンロード  E:終了)");
  const std::string page = Sjis("＞");
  const std::vector<std::string> pieces = {
      start,
      "  " + start,
      start + "   ",
      std::string(300, ' ') + start + std::string(300, ' '),
      "x" + start,
      start + " x",
      start.substr(0, 9),
      end,
      " " + end + " ",
      end + "x",
      // The last byte of an end prompt inside a line, before a space, and at a line's end.
      end + " x",
      Sjis("－ダウンロード開始－"),
      Sjis("－ダウンロード開始－ －"),
      Sjis("－ ＞－"),
      ")",
      "| )  ",
      page + std::string(500, 'p'),
      "more>" + std::string(200, ' ') + "m",
      "more >",
      Sjis("番号 (改行で次頁)"),
      std::string(1000, 'o'),
      "",
      " ",
      "A.LZH",
      Sjis("【ファイル名】VIEWER.LZH"),
      // Longer than every prompt only once the spaces inside them count: collected whole.
      std::string(120, ' ').append("more>x"),
      std::string("a").append(120, ' ').append("b"),
      std::string(end).append(120, ' '),
      Sjis("【ファイル名】").append(80, ' ').append("LONGNAME.LZH").append(70, ' '),
  };
  const std::vector<std::string> ends = {"\r\n", "\r", "\n", "\r\n", "\r", "\r\n"};
  std::mt19937 random(9);
  for (int round = 0; round < 60; ++round) {
    std::string log;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      log += pieces[random() % pieces.size()];
      log += ends[random() % ends.size()];
    }
    if (random() % 3 == 0) log.pop_back();  // a log cut off inside its last line or line end
    const ScanResult expected = ScanLineByLine(log);
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{11},
                                  std::size_t{64}, log.size() + 1}) {
      EXPECT_EQ(ScanInBlocks(log, blockSize), expected)
          << "round " << round << ", blocks of " << blockSize;
      // Only counted, the lines of a description are passed over: the same count.
      EXPECT_EQ(CountInBlocks(log, blockSize),
                std::pair(expected.descriptions, expected.collecting))
          << "round " << round << ", blocks of " << blockSize;
    }
  }
}

// Many short lines waited through in one block: the percent still changes line by line.
TEST(LogScanner, ShowsEveryPercentWhileWaiting) {
  std::string log;
  for (int i = 0; i < 5000; ++i) log += (i % 7 == 0) ? "\r\n" : "ab\r";
  log += Log({"補足説明：", "A.LZH", "－ダウンロード開始－"});
  for (int i = 0; i < 5000; ++i) log += "cd\r\n";
  const ScanResult expected = ScanLineByLine(log);
  EXPECT_GT(expected.percents.size(), 50u);  // line ends count in the size, not in the lines
  EXPECT_EQ(ScanInBlocks(log, log.size()), expected);
  EXPECT_EQ(ScanInBlocks(log, 4096), expected);
}

}  // namespace
}  // namespace tarnwick::header
