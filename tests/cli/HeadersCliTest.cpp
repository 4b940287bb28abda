/*
 * Runs the command-line program as a separate process and checks its exit status, both output
 * streams and the files it leaves behind. Each test gives the `headers` command a log and a fresh
 * temporary output directory, then compares that directory with what the program reported. The
 * cases cover a normal run, a run that can store nothing, and runs interrupted by SIGTERM at
 * several moments.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "support/HeaderTestSupport.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::DirectoryContents;
using test::TempDir;
using CliResult = test::ProgramResult;

CliResult RunCli(const std::vector<std::string>& args) {
  return test::RunProgram(TARNWICK_CLI, args);
}

const std::string kFixture = std::string(TARNWICK_FIXTURES) + "/header/worked-example.log";

TEST(HeadersCommand, StoresTheWorkedExampleAndReportsTheCount) {
  TempDir out;
  const CliResult result = RunCli({"headers", "-q", "-o", out.Path(), kFixture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(
      result.out,
      "3個のヘッダファイルを作成しました。\nなお重複ファイルは拡張子を数字に変更してあります。\n");
  const auto contents = DirectoryContents(out.Path());
  ASSERT_EQ(contents.size(), 3u);
  // Two descriptions share the stem VIEWER, so one keeps `.doc` and the other gets the numeric
  // extension that the summary mentions.
  EXPECT_EQ(contents.at("VIEWER.1"), test::Log({"【ファイル名】VIEWER.LZH"}));
  EXPECT_EQ(contents.at("1.doc"), test::Log({"ドキュメントのみです。"}));
  EXPECT_EQ(contents.count("VIEWER.doc"), 1u);
}

// Descriptions that could not be stored make the run fail, with the output directory named.
TEST(HeadersCommand, FailsWhenNothingCouldBeStored) {
  TempDir out;
  // A directory already holding the name wp_hed.tmp keeps the program from creating its work file
  // there. It is also the single entry counted at the end.
  ASSERT_EQ(::mkdir((out / "wp_hed.tmp").c_str(), 0755), 0);
  const CliResult result = RunCli({"headers", "-q", "-o", out.Path(), kFixture});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(out.Path()), std::string::npos) << result.err;
  EXPECT_EQ(DirectoryContents(out.Path()).size(), 1u);
}

// A signal stops header creation between two lines of the log, as if the log ended there: every
// description counted is stored whole under its name, an unfinished one stays in wp_hed.tmp, and
// the summary is followed by exit status 128 + the signal.
TEST(HeadersCommand, ASignalStopsTheScanBetweenLines) {
  TempDir logs;
  constexpr int kDescriptions = 20000;
  const std::string start = test::Sjis("補足説明："),
                    end = test::Sjis("処理 (1:ダウンロード  E:終了)");
  // Pads to eight characters, so 42 becomes F0000042. Every stem is distinct, which rules out
  // renaming of duplicates. The index must stay within seven digits, or the unsigned subtraction
  // wraps.
  const auto stem = [](int i) {
    const std::string digits = std::to_string(i);
    return std::string("F").append(7 - digits.size(), '0').append(digits);
  };

  // The body starts with the name itself, so the expected bytes of a stored file can be rebuilt
  // from its file name alone.
  const auto text = [](const std::string& name) { return name + ".LZH\r\nsecond line\r\n"; };
  {
    std::string log;
    for (int i = 0; i < kDescriptions; ++i) log += start + "\r\n" + text(stem(i)) + end + "\r\n";
    test::WriteFile(logs / "big.log", log);
  }
  int stopped = 0;
  // Where a delay lands depends on machine speed, so each outcome is accepted per run and only the
  // total of interrupted runs must be above zero.
  for (const int delayMs : {5, 40, 150, 400}) {
    SCOPED_TRACE(::testing::Message() << "SIGTERM after " << delayMs << " ms");
    TempDir out;
    const CliResult result =
        test::RunProgram(TARNWICK_CLI, {"headers", "-q", "-o", out.Path(), logs / "big.log"}, ".",
                         {SIGTERM, std::chrono::milliseconds(delayMs)});
    auto contents = DirectoryContents(out.Path());
    // The work file may hold a partial description, so it is dropped before contents are compared
    // and counted.
    contents.erase("wp_hed.tmp");
    for (const auto& [name, bytes] : contents) {
      ASSERT_EQ(bytes, text(name.substr(0, name.find('.')))) << name;
    }
    if (result.status == -1) continue;  // killed before the run began
    // The run finished before the signal took effect, so all 20000 files must be there.
    if (result.status == 0) {
      EXPECT_EQ(contents.size(), static_cast<std::size_t>(kDescriptions));
      continue;
    }
    ASSERT_EQ(result.status, 128 + SIGTERM) << result.err;
    ++stopped;
    EXPECT_LT(contents.size(), static_cast<std::size_t>(kDescriptions)) << "stopped at the end";
    EXPECT_NE(result.err.find("「" + logs / "big.log" + "」\n中断しました。"), std::string::npos)
        << result.err;
    // The reported count must equal the files on disk; a stop before the first stored description
    // gives the "none found" message instead.
    EXPECT_EQ(result.out, contents.empty()
                              ? "ヘッダファイルが見つかりませんでした。\n"
                              : std::to_string(contents.size()) +
                                    "個のヘッダファイルを作成しました。\n"
                                    "なお重複ファイルは拡張子を数字に変更してあります。\n");
  }
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace tarnwick::header
