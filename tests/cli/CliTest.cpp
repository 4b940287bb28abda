// The batch front end, run as a user runs it: its output streams and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cli/Arguments.h"
#include "cli/FileList.h"
#include "cli/TerminalHost.h"
#include "jobs/JobTable.h"
#include "support/FaultySyscalls.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using CliResult = test::ProgramResult;

CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd = ".") {
  return test::RunProgram(TARNWICK_CLI, args, cwd);
}

TEST(Cli, UsageErrorsExitWithTwoAndOneReason) {
  TempDir dir;
  WriteFile(dir / "file", "x");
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
      {"headers", "--no-b", "-o", dir.Path(), "a.log"},  // abbreviations only of its own options
      {"info", "-B", "a.txt"},
      {"info"},
      {"info", "-r"},
      {"crlf", "--files0-from=list", "a.txt"},  // names from a list or as operands, not both
      {"crlf", "--overwrite-backup"},
      {"crlf", "-x", "a.txt"},
      {"--bogus"},
      {"--help=x"},
  };
  for (const auto& args : cases) {
    const auto result = RunCli(args);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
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
  EXPECT_EQ(result.out,
            "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。\n");
  EXPECT_EQ(result.err, "");  // no terminal: no progress line
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "a\r\nb\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "a\rb\r");

  result = RunCli({"wrd", "-B", dir / "song.wrd"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1個のファイルを変更しました。\n");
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
  EXPECT_NE(result.err.find("memo.bak\nこのファイルは既に存在します。"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "precious");
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "new\r");

  result = RunCli({"crlf", "--overwrite-backup=yes", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "new\r");
}

TEST(Cli, MissingFilesAndPatterns) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\r");
  WriteFile(dir / "B.TXT", "b\r");
  WriteFile(dir / "c.doc", "c\r");
  auto result = RunCli({"crlf", "-B", "*.txt", "gone.txt", "c.doc"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "3個のファイルを変更しました。\n");
  EXPECT_EQ(result.err, "「gone.txt」\nファイルが見つかりません。\n");
  EXPECT_EQ(ReadFile(dir / "B.TXT"), "b\r\n");

  result = RunCli({"crlf", "-q", "nothing*.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "改行ｺｰﾄﾞの変更をしませんでした。\n");
}

// File names from old archives are Shift-JIS or other bytes that are not UTF-8.
TEST(Cli, PatternsFindNamesThatAreNotUtf8) {
  TempDir dir;
  WriteFile(dir / "aa\xB9.txt", "a\r");
  WriteFile(dir / "\x83\x5C.txt", "b\r");
  const auto result = RunCli({"crlf", "-B", "*a*\xB9.txt", "??.TXT"}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2個のファイルを変更しました。\n");
  EXPECT_EQ(ReadFile(dir / "aa\xB9.txt"), "a\r\n");
  EXPECT_EQ(ReadFile(dir / "\x83\x5C.txt"), "b\r\n");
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
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "x\r");
}

TEST(Cli, ASummaryThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "x\r");
  const auto result = test::RunProgram(
      "/bin/sh", {"-c", std::string("'") + TARNWICK_CLI + "' crlf -B memo.txt > /dev/full"},
      dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write the summary"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "x\r\n");
}

TEST(Cli, ArgumentsParse) {
  cli::Arguments parsed;
  std::string error;
  ASSERT_TRUE(cli::ParseArguments({"wrd", "-B", "--overwrite-backup=no", "-q", "--", "-x.wrd"},
                                  parsed, error));
  ASSERT_NE(parsed.job, nullptr);
  EXPECT_EQ(parsed.job->name, "wrd");
  EXPECT_FALSE(parsed.keepBackups);
  EXPECT_EQ(parsed.overwrite, cli::Overwrite::No);
  EXPECT_TRUE(parsed.quiet);
  EXPECT_EQ(parsed.files, std::vector<std::string>{"-x.wrd"});
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"headers", "-o", "out", "a.log"},
                                             {"headers", "--output=out", "a.log"},
                                             {"headers", "-oout", "a.log"}}) {
    ASSERT_TRUE(cli::ParseArguments(args, parsed, error)) << error;
    EXPECT_EQ(parsed.outputDir, "out");
    EXPECT_EQ(parsed.files, std::vector<std::string>{"a.log"});
  }
}

// getopt_long's conventions: bundled short options, "--" ends the options, options after the
// operands, unambiguous abbreviations of long options.
TEST(Cli, ArgumentsFollowTheCommandLineConventions) {
  struct Case {
    std::vector<std::string> args;
    bool keepBackups, quiet, recursive;
    cli::Overwrite overwrite;
    std::vector<std::string> files;
  } cases[] = {
      {{"crlf", "-Bq", "a.txt"}, false, true, false, cli::Overwrite::Ask, {"a.txt"}},
      {{"crlf", "-qrB", "d"}, false, true, true, cli::Overwrite::Ask, {"d"}},
      {{"crlf", "a.txt", "-B", "b.txt"},
       false,
       false,
       false,
       cli::Overwrite::Ask,
       {"a.txt", "b.txt"}},
      {{"crlf", "--", "-B", "-q"}, true, false, false, cli::Overwrite::Ask, {"-B", "-q"}},
      {{"wrd", "--no-b", "--over=yes", "--rec", "--qu", "d"},
       false,
       true,
       true,
       cli::Overwrite::Yes,
       {"d"}},
      {{"wrd", "--overwrite-backup", "no", "-", "x"},
       true,
       false,
       false,
       cli::Overwrite::No,
       {"-", "x"}},
      {{"info", "-rq", "d"}, true, true, true, cli::Overwrite::Ask, {"d"}},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    cli::Arguments parsed;
    std::string error;
    ASSERT_TRUE(cli::ParseArguments(c.args, parsed, error)) << shown << ": " << error;
    EXPECT_EQ(parsed.keepBackups, c.keepBackups) << shown;
    EXPECT_EQ(parsed.quiet, c.quiet) << shown;
    EXPECT_EQ(parsed.recursive, c.recursive) << shown;
    EXPECT_EQ(parsed.overwrite, c.overwrite) << shown;
    EXPECT_EQ(parsed.files, c.files) << shown;
  }
  cli::Arguments parsed;
  std::string error;
  ASSERT_TRUE(cli::ParseArguments({"headers", "--out", "o", "--files0-from=-"}, parsed, error));
  EXPECT_EQ(parsed.outputDir, "o");
  EXPECT_TRUE(parsed.namesFromFile);
  EXPECT_EQ(parsed.files0From, "-");
  ASSERT_NE(parsed.job, nullptr);
  EXPECT_EQ(parsed.job->name, "headers");
  ASSERT_TRUE(cli::ParseArguments({"info", "a"}, parsed, error));
  EXPECT_EQ(parsed.job, nullptr);  // the report is no job
}

// --help lists every option, each on a line of its own.
TEST(Cli, HelpListsEveryOption) {
  const auto help = RunCli({"crlf", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"-B, --no-backup", "--overwrite-backup=", "-o, --output=DIR", "-r, --recursive",
        "--files0-from=F", "-q, --quiet", "-h, --help", "--version"}) {
    const auto at = help.out.find(option);
    ASSERT_NE(at, std::string::npos) << option;
    const auto lineStart = help.out.rfind('\n', at) + 1;
    EXPECT_EQ(help.out.find_first_not_of(' ', lineStart), at) << option << " starts its line";
  }
}

TEST(Cli, InfoReportsWhatEachJobWouldFind) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* row;  // without the path
  } cases[] = {
      {"empty.txt", "", "0\t0\t0\t0\t0"},
      {"cr.txt", "a\rb\r", "0\t2\t0\t0\t0"},
      {"mixed.txt", "a\r\nb\rc\nd\n\r\n", "2\t1\t2\t0\t0"},
      {"song.wrd", "@LOCATE(10,5)x\r\n@locate(1,2)@LOCATE(3;4)\r\n\x83@LOCATE(1,2)",
       "2\t0\t0\t2\t0"},
      {"nifty.log", "", ""},  // the worked example, read below
  };
  std::string expected = "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n";
  std::vector<std::string> args = {"info"};
  for (const auto& c : cases) {
    if (std::string_view(c.name) == "nifty.log") continue;
    WriteFile(dir / c.name, c.bytes);
    args.push_back(c.name);
    expected += std::string(c.row) + "\t" + c.name + "\n";
  }
  const std::string log = std::string(TARNWICK_FIXTURES) + "/header/worked-example.log";
  args.push_back(log);
  const auto result = RunCli(args, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
  // The worked example: every line ends in CR LF; three descriptions, as headers stores them.
  const std::string logRow = result.out.substr(expected.size());
  EXPECT_NE(logRow.find("\t0\t0\t0\t3\t" + log + "\n"), std::string::npos) << logRow;
  EXPECT_EQ(ReadFile(dir / "cr.txt"), "a\rb\r");  // nothing changes

  const auto missing = RunCli({"info", "cr.txt", "gone.txt", "*.wrd"}, dir.Path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n0\t2\t0\t0\t0\tcr.txt\n"
            "2\t0\t0\t2\t0\tsong.wrd\n");
  EXPECT_EQ(missing.err, "「gone.txt」\nファイルが見つかりません。\n");
}

// -r takes the files of a tree that the job's Open dialog lists: hidden directories, links to
// directories and other names are left out.
TEST(Cli, RecursiveTakesTheFilesOfATree) {
  TempDir dir;
  for (const char* d : {"arc", "arc/sub", "arc/sub/deeper", "arc/.hidden", "other"}) {
    std::filesystem::create_directory(dir / d);
  }
  for (const char* f :
       {"arc/a.txt", "arc/B.DOC", "arc/c.log", "arc/readme", "arc/sub/d.Hed",
        "arc/sub/deeper/e.txt", "arc/.hidden/f.txt", "arc/.g.txt", "other/h.txt", "arc/s.wrd"}) {
    WriteFile(dir / f, "x\r");
  }
  std::filesystem::create_directory_symlink(dir / "other", dir / "arc/link");
  std::filesystem::create_symlink(dir / "other/h.txt", dir / "arc/sub/to-h.txt");

  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"info", "-r", "arc"},
       "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n"
       "0\t1\t0\t0\t0\tarc/B.DOC\n0\t1\t0\t0\t0\tarc/a.txt\n0\t1\t0\t0\t0\tarc/c.log\n"
       "0\t1\t0\t0\t0\tarc/s.wrd\n0\t1\t0\t0\t0\tarc/sub/d.Hed\n"
       "0\t1\t0\t0\t0\tarc/sub/deeper/e.txt\n0\t1\t0\t0\t0\tarc/sub/to-h.txt\n"},
      {{"headers", "-q", "-r", "-o", dir / "other", "arc"},
       "ヘッダファイルが見つかりませんでした。\n"},
      {{"wrd", "-Bqr", "arc"}, "変更が必要なファイルはありませんでした。\n"},
      {{"crlf", "-B", "--recursive", "arc/sub", "arc/readme"}, "4個のファイルを変更しました。\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunCli(c.args, dir.Path());
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(c.args) << result.err;
    EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.args);
  }
  // crlf took d.Hed, e.txt, the link to h.txt, and readme by name; nothing else changed.
  EXPECT_EQ(ReadFile(dir / "arc/sub/deeper/e.txt"), "x\r\n");
  EXPECT_EQ(ReadFile(dir / "other/h.txt"), "x\r\n");
  EXPECT_EQ(ReadFile(dir / "arc/a.txt"), "x\r");
  EXPECT_EQ(ReadFile(dir / "arc/.hidden/f.txt"), "x\r");

  const auto unreadable = RunCli({"info", "-r", "none"}, dir.Path());
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "「none」\nファイルが見つかりません。\n");
}

// The tree walk reaches the disk through the table of system calls like everything else: a call of
// it that fails is reported with the directory, and what is listed is still in order.
TEST(Cli, ATreeThatCannotBeReadIsReportedWithItsDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir / "arc/sub");
  for (const char* f : {"arc/a.txt", "arc/b.txt", "arc/sub/c.txt"}) WriteFile(dir / f, "x\r");
  cli::Arguments args;
  args.recursive = true;
  args.files = {dir / "arc"};
  const auto& filters = jobs::AllJobs()[1].filters;  // the line-break change lists *.txt
  const auto list = [&](std::string& err) {
    std::vector<std::string> paths;
    std::FILE* errors = std::tmpfile();
    const bool ok =
        cli::ListFiles(args, {filters.data(), 1}, fs::PosixFileSystemInstance(), errors, paths);
    std::rewind(errors);
    char buffer[4096];
    err.assign(buffer, std::fread(buffer, 1, sizeof buffer, errors));
    std::fclose(errors);
    return std::pair(ok, paths);
  };

  test::FaultySyscalls syscalls;
  std::string err;
  const auto [ok, all] = list(err);
  ASSERT_TRUE(ok) << err;
  ASSERT_EQ(
      all, (std::vector<std::string>{dir / "arc/a.txt", dir / "arc/b.txt", dir / "arc/sub/c.txt"}));
  const long calls = syscalls.Calls();
  ASSERT_GT(calls, 0);
  for (long n = 1; n <= calls; ++n) {
    syscalls.FailAt(n, false);
    const auto [failedOk, paths] = list(err);
    SCOPED_TRACE(syscalls.Log().at(static_cast<std::size_t>(n - 1)));
    if (failedOk) {
      // The operand could not be looked at: it is passed on as a name, to be reported as missing.
      EXPECT_EQ(paths, std::vector<std::string>{dir / "arc"});
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(err.starts_with("「" + dir / "arc")) << err;
      EXPECT_TRUE(std::includes(all.begin(), all.end(), paths.begin(), paths.end()));
    }
  }
}

// --files0-from takes names as they are, for find -print0: spaces, "*" and all.
TEST(Cli, NamesFromAListSeparatedByNuls) {
  TempDir dir;
  WriteFile(dir / "with space.txt", "a\r");
  WriteFile(dir / "star*.txt", "b\r");
  WriteFile(dir / "starX.txt", "c\r");
  WriteFile(dir / "list", std::string("with space.txt\0star*.txt\0", 25));
  auto result = RunCli({"crlf", "-B", "--files0-from=list"}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2個のファイルを変更しました。\n");
  EXPECT_EQ(ReadFile(dir / "starX.txt"), "c\r");  // "*" was no pattern

  result = test::RunProgram("/bin/sh",
                            {"-c", std::string("printf 'starX.txt\\0\\0gone' | '") + TARNWICK_CLI +
                                       "' info --files0-from=-"},
                            dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n0\t1\t0\t0\t0\tstarX.txt\n");
  EXPECT_EQ(result.err, "「」\nファイルが見つかりません。\n「gone」\nファイルが見つかりません。\n");

  result = RunCli({"info", "--files0-from=none"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("「none」"), std::string::npos);
}

TEST(TerminalHost, ProgressLineFitsTheTerminal) {
  const std::string fileLine = "変更中のﾌｧｲﾙ: /archive/very/long/path/to/some/file/name.txt";
  const std::string line = cli::ProgressLine(fileLine, "変更ﾌｧｲﾙ数: 3", 42, 60);
  EXPECT_LE(cli::DisplayWidth(line), 59);
  EXPECT_NE(line.find("name.txt"), std::string::npos);  // the end of the path stays
  EXPECT_NE(line.find("[########............] 42%"), std::string::npos);
  EXPECT_EQ(cli::ProgressLine(fileLine, "c", 100, 200).find(fileLine), 0u);
  EXPECT_EQ(cli::DisplayWidth("ﾌｧｲﾙ数"), 6);  // half-width katakana take one column, kanji two
}

// The path shown is cut by the columns the terminal gives each character.
TEST(TerminalHost, ProgressLineUsesDisplayWidths) {
  const struct {
    const char* text;
    int width;
  } widths[] = {
      {"abc", 3},
      {"漢字.txt", 8},
      {"e\xCC\x81t\xC3\xA9", 3},  // é written with a combining mark, then é as one character
      {"\xCC\x81x", 1},           // a mark with nothing to combine with is left out
      {"a\tb\x1B", 4},            // control characters show as "?"
      {"\xFF\xFE", 2},            // so do bytes that are not UTF-8
  };
  for (const auto& w : widths) EXPECT_EQ(cli::DisplayWidth(w.text), w.width) << w.text;

  const std::string tail = "  c  [....................] 0%";  // 30 columns
  const struct {
    std::string fileLine;
    int columns;
    std::string shown;
  } lines[] = {
      {"f: 漢字漢字", 42, "f: 漢字漢字"},
      {"f: 漢字漢字", 41, "...字漢字"},  // never half of a wide character
      {"f: 漢字漢字", 39, "...漢字"},
      {"f: cafe\xCC\x81s", 38, "...afe\xCC\x81s"},
      {"f: cafe\xCC\x81", 35, "...e\xCC\x81"},  // a mark stays with its letter
      {"f: a\nb", 60, "f: a?b"},
  };
  for (const auto& l : lines) {
    EXPECT_EQ(cli::ProgressLine(l.fileLine, "c", 0, l.columns), l.shown + tail) << l.columns;
  }
}

TEST(TerminalHost, RedrawsOnlyWhenThePercentChangesAndAnswersUnattendedWithNo) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* err = ::open_memstream(&buffer, &size);
  {
    cli::TerminalSettings settings;
    settings.showProgress = true;
    cli::TerminalHost host(settings, stdin, err);
    host.ProgressBeginFile("f", "c0");
    host.ProgressCountLine("c1");
    host.ProgressCountLine("c2");
    host.ProgressPercent(5, "5%");
    EXPECT_FALSE(host.AskYesNo("Q?"));
    host.CloseProgress();
  }
  std::fclose(err);
  const std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(text,
            "\r\x1b[Kf  c0  [....................] 0%"
            "\r\x1b[Kf  c2  [#...................] 5%"
            "\r\x1b[KQ? [Y/n] n\n");
}

}  // namespace
}  // namespace tarnwick
