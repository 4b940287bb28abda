// The batch front end, run as a user runs it: its output streams and its exit status.
#include <gtest/gtest.h>

#include "cli/Arguments.h"
#include "cli/TerminalHost.h"
#include "core/support/RunProgram.h"
#include "core/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using CliResult = testing::ProgramResult;

// Names and patterns without a directory are looked up in `cwd`, so tests that pass bare names
// such as memo.txt also pass dir.Path().
CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd = ".") {
  return testing::RunProgram(TARNWICK_CLI, args, cwd);
}

TEST(Cli, UsageErrorsExitWithTwoAndOneReason) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // The named input files do not exist. A missing input file gives status 1, so status 2 shows
  // that the arguments are refused before any input is looked for. The last case names a good
  // directory and must fail over -B alone.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert", "a.txt"},
      {"crlf"},
      {"wrd", "--overwrite-backup=maybe", "a.wrd"},
      {"crlf", "--frobnicate", "a.txt"},
      {"headers", "a.log"},
      {"headers", "-o", dir / "none", "a.log"},
      {"headers", "-o", dir / "file", "a.log"},
      {"headers", "-B", "-o", dir.Path(), "a.log"},
  };
  for (const auto& args : cases) {
    const auto result = RunCli(args);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(result.err.rfind("tarnwick-cli: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("usage: tarnwick-cli wrd"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
}

TEST(Cli, HelpAndVersion) {
  const auto help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("crlf"), std::string::npos);
  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n");
}

TEST(Cli, ConvertsAndPrintsTheSummary) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "a\rb\r");
  WriteFile(dir / "song.wrd", "@LOCATE(1,2)\r\n");
  auto result = RunCli({"crlf", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  // The whole output is compared, so the second line must appear when a backup was kept and, in
  // the -B run below, must be absent.
  EXPECT_EQ(result.out,
            "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。\n");
  EXPECT_EQ(result.err, "");  // no terminal: no progress line
  // Each lone CR grows into CR LF: the four bytes of "a\rb\r" become six.
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "a\r\nb\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "a\rb\r");

  result = RunCli({"wrd", "-B", dir / "song.wrd"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1個のファイルを変更しました。\n");
  // The two numbers trade places and the comma becomes a semicolon. The line already ended in CR
  // LF and gains no second line end.
  EXPECT_EQ(ReadFile(dir / "song.wrd"), "@LOCATE(2;1)\r\n");
  EXPECT_FALSE(Exists(dir / "song.bak"));
}

TEST(Cli, AnUnattendedRunNeverReplacesABackup) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "new\r");
  WriteFile(dir / "memo.bak", "precious");
  auto result = RunCli({"crlf", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);  // declining is no failure
  EXPECT_EQ(result.out, "改行ｺｰﾄﾞの変更をしませんでした。\n");
  // The question goes to the error stream, which leaves standard output with the summary alone.
  EXPECT_NE(result.err.find("MEMO.BAK\nこのファイルは既に存在します。"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "precious");
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "new\r");

  result = RunCli({"crlf", "--overwrite-backup=yes", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  // The first run left memo.txt as it was, so its lone CR is still there to be backed up, and it
  // takes the place of "precious".
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "new\r");
}

TEST(Cli, MissingFilesAndPatterns) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\r");
  WriteFile(dir / "B.TXT", "b\r");
  WriteFile(dir / "c.doc", "c\r");
  auto result = RunCli({"crlf", "-B", "*.txt", "gone.txt", "c.doc"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  // Three files are a.txt and B.TXT from the pattern, which ignores case, and c.doc by name. The
  // missing gone.txt sets the status to 1 but does not stop c.doc, which comes after it.
  EXPECT_EQ(result.out, "3個のファイルを変更しました。\n");
  EXPECT_EQ(result.err, "「gone.txt」\nファイルが見つかりません。\n");
  EXPECT_EQ(ReadFile(dir / "B.TXT"), "b\r\n");

  // A pattern that matches nothing is no failure, unlike a plain name that is not found. The
  // summary is printed even with -q.
  result = RunCli({"crlf", "-q", "nothing*.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "改行ｺｰﾄﾞの変更をしませんでした。\n");
}

// "*.*" means what the Open dialog's "すべてのﾌｧｲﾙ (*.*)" means: every file, one without a dot too.
TEST(Cli, StarDotStarTakesFilesWithoutADot) {
  TempDir dir;
  WriteFile(dir / "readme", "r\r");
  WriteFile(dir / "memo.txt", "m\r");
  const auto result = RunCli({"crlf", "-B", "*.*"}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2個のファイルを変更しました。\n");
  EXPECT_EQ(ReadFile(dir / "readme"), "r\r\n");
}

TEST(Cli, AFailureIsReportedWithItsPathAndExitsWithOne) {
  TempDir dir;
  std::filesystem::create_directory(dir / "memo.bak");  // the backup cannot be made
  WriteFile(dir / "memo.txt", "x\r");
  const auto result = RunCli({"crlf", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "改行ｺｰﾄﾞの変更をしませんでした。\n");
  EXPECT_EQ(result.err.rfind("「memo.txt」\n", 0), 0u) << result.err;
  // The backup comes before the rewrite, so when it fails the file must still hold its old bytes.
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "x\r");
}

TEST(Cli, ASummaryThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "x\r");
  // The redirection needs a shell. Every write to /dev/full fails with ENOSPC, and the single
  // quotes keep a program path with spaces in one piece.
  const auto result = testing::RunProgram(
      "/bin/sh", {"-c", std::string("'") + TARNWICK_CLI + "' crlf -B memo.txt > /dev/full"},
      dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write the summary"), std::string::npos) << result.err;
  // The conversion itself succeeded: status 1 here does not mean that the file was left alone.
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "x\r\n");
}

TEST(Cli, ArgumentsParse) {
  cli::Arguments parsed;
  std::string error;
  // After "--" a leading dash no longer marks an option, so "-x.wrd" is taken as a file.
  ASSERT_TRUE(cli::ParseArguments({"wrd", "-B", "--overwrite-backup=no", "-q", "--", "-x.wrd"},
                                  parsed, error));
  ASSERT_NE(parsed.job, nullptr);
  EXPECT_EQ(parsed.job->name, "wrd");
  EXPECT_FALSE(parsed.keepBackups);
  EXPECT_EQ(parsed.overwrite, cli::Overwrite::No);
  EXPECT_TRUE(parsed.quiet);
  EXPECT_EQ(parsed.files, std::vector<std::string>{"-x.wrd"});
  // All three spellings of the option must give the same result. `parsed` still holds the values
  // of the call before, so parsing has to replace the file list, not add to it.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"headers", "-o", "out", "a.log"}, {"headers", "--output=out", "a.log"},
           {"headers", "-oout", "a.log"}}) {
    ASSERT_TRUE(cli::ParseArguments(args, parsed, error)) << error;
    EXPECT_EQ(parsed.outputDir, "out");
    EXPECT_EQ(parsed.files, std::vector<std::string>{"a.log"});
  }
}

TEST(TerminalHost, ProgressLineFitsTheTerminal) {
  const std::string fileLine = "変更中のﾌｧｲﾙ: /archive/very/long/path/to/some/file/name.txt";
  const std::string line = cli::ProgressLine(fileLine, "変更ﾌｧｲﾙ数: 3", 42, 60);
  // One column of the 60 stays free.
  EXPECT_LE(cli::DisplayWidth(line), 59);
  EXPECT_NE(line.find("name.txt"), std::string::npos);  // the end of the path stays
  // The bar has 20 cells: 42% of 20 is 8.4, drawn as 8 filled and 12 empty.
  EXPECT_NE(line.find("[########............] 42%"), std::string::npos);
  // With 200 columns there is room for the whole path, so nothing is cut from it.
  EXPECT_EQ(cli::ProgressLine(fileLine, "c", 100, 200).find(fileLine), 0u);
  EXPECT_EQ(cli::DisplayWidth("ﾌｧｲﾙ数"), 6);  // half-width katakana take one column, kanji two
}

TEST(TerminalHost, RedrawsOnlyWhenThePercentChangesAndAnswersUnattendedWithNo) {
  char* buffer = nullptr;
  std::size_t size = 0;
  // The stream allocates `buffer` itself. Pointer and size are only good after a flush or close,
  // so they are read after fclose, and the caller frees the memory.
  std::FILE* err = ::open_memstream(&buffer, &size);
  {
    cli::TerminalSettings settings;
    // Set by hand, because the memory stream is no terminal.
    settings.showProgress = true;
    cli::TerminalHost host(settings, stdin, err);
    host.ProgressBeginFile("f", "c0");
    host.ProgressCountLine("c1");
    // Neither count line redraws by itself. The latest text waits for the next change of percent,
    // so "c1" never shows and "c2" appears together with 5%.
    host.ProgressCountLine("c2");
    host.ProgressPercent(5, "5%");
    EXPECT_FALSE(host.AskYesNo("Q?"));
    host.CloseProgress();
  }
  std::fclose(err);
  const std::string text(buffer, size);
  std::free(buffer);
  // Each piece starts with a return to column 0 and an erase to the end of the line, so the
  // question replaces the progress line. 5% of 20 cells is one filled cell.
  EXPECT_EQ(text,
            "\r\x1b[Kf  c0  [....................] 0%"
            "\r\x1b[Kf  c2  [#...................] 5%"
            "\r\x1b[KQ? [Y/n] n\n");
}

}  // namespace
}  // namespace tarnwick
