// The batch front end, run as a user runs it: its output streams and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli/Arguments.h"
#include "cli/Escape.h"
#include "cli/FileList.h"
#include "cli/TerminalHost.h"
#include "fs/PosixFileSystem.h"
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
    // The reason, and where to read on: the help of the command typed, when it is one.
    const bool known =
        !args.empty() && (jobs::FindJob(args[0]) != nullptr || args[0] == cli::kInfoCommand);
    const std::string pointer = std::string("Try 'tarnwick-cli ") + (known ? args[0] + " " : "") +
                                "--help' for more information.\n";
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_TRUE(result.err.ends_with(pointer)) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// A usage error names what is wrong, in the terms of the command line that was typed.
TEST(Cli, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"crlf", "--recursive=yes", "d"}, "option '--recursive' takes no argument"},
      {{"crlf", "--rec=yes", "d"}, "option '--recursive' takes no argument"},
      {{"headers", "-o", "d", "--quiet=1", "a.log"}, "option '--quiet' takes no argument"},
      {{"--help=x"}, "option '--help' takes no argument"},
      {{"-B", "crlf", "a.txt"}, "options follow the command: tarnwick-cli crlf -B ..."},
      {{"-o", "out", "headers", "a.log"},
       "options follow the command: tarnwick-cli headers -o out ..."},
      {{"-q", "--", "info"}, "unknown or ambiguous option '-q'"},
      {{"crlf", "--no-backup-please", "a.txt"},
       "unknown or ambiguous option '--no-backup-please' for crlf"},
      {{"convert\x1b[2J", "a.txt"}, "unknown command 'convert\\x1b[2J'"},
  };
  for (const auto& c : cases) {
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), std::string("tarnwick-cli: ") + c.reason)
        << ::testing::PrintToString(c.args);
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
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "precious");
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "new\r");

  result = RunCli({"crlf", "--overwrite-backup=yes", "memo.txt"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "new\r");
}

// Nobody is there to see a question, so every file left alone for its backup is named with the
// reason, whatever made the answer no, a quiet run included.
TEST(Cli, AnUnattendedNoNamesEveryFileItSkips) {
  const std::string cli = std::string("'") + TARNWICK_CLI + "'";
  const char* const commands[] = {
      "crlf a.txt b.doc c.txt",
      "crlf -q a.txt b.doc c.txt",
      "crlf --overwrite-backup=no a.txt b.doc c.txt",
      "printf 'a.txt\\0b.doc\\0c.txt' | CLI crlf -q --files0-from=-",
  };
  const std::string expected =
      "「a.txt」\nバックアップファイル「a.bak」が既に存在するので、変更しませんでした。\n"
      "「c.txt」\nバックアップファイル「c.bak」が既に存在するので、変更しませんでした。\n";
  // A quiet run says it once, with the option that would replace them.
  const std::string quietly =
      "tarnwick-cli: 2 files left as they were, since their backups exist; "
      "--overwrite-backup=yes replaces them\n";
  for (const std::string command : commands) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.doc", "c.txt"}) WriteFile(dir / name, "x\r");
    WriteFile(dir / "a.bak", "old a");
    WriteFile(dir / "c.bak", "old c");
    std::string line = command.starts_with("printf") ? command : "CLI " + command;
    line.replace(line.find("CLI"), 3, cli);
    const auto result = test::RunProgram("/bin/sh", {"-c", line}, dir.Path());
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(
        result.out,
        "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。\n")
        << command;
    EXPECT_EQ(result.err, command.find(" -q") != std::string::npos ? quietly : expected) << command;
    EXPECT_EQ(ReadFile(dir / "a.bak"), "old a");
    EXPECT_EQ(ReadFile(dir / "c.txt"), "x\r");
    EXPECT_EQ(ReadFile(dir / "b.doc"), "x\r\n");
  }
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
}

// What cannot be done is said, with the name as it was given, and the run ends with status 1.
TEST(Cli, ErrorsSayWhatHappened) {
  TempDir dir;
  std::filesystem::create_directory(dir / "arc");
  WriteFile(dir / "arc/a.txt", "a\r");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"crlf", "-q", "nothing*.txt"},
       "「nothing*.txt」\nこのパターンに合うファイルはありません。\n"},
      {{"info", "arc/z?.txt"}, "「arc/z?.txt」\nこのパターンに合うファイルはありません。\n"},
      // A pattern whose directory cannot be listed names that directory.
      {{"crlf", "-q", "gone/*.txt"}, "「gone/」\nNo such file or directory\n"},
      {{"crlf", "arc"},
       "「arc」\nこれはディレクトリです。中のファイルを処理するには -r を付けてください。\n"},
      {{"info", "--files0-from=none"},
       "tarnwick-cli: cannot read the list of names 'none' (--files0-from): No such file or "
       "directory\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunCli(c.args, dir.Path());
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(ReadFile(dir / "arc/a.txt"), "a\r");
}

// Matches come in the order the shell's globbing gives, bytes compared as unsigned, whatever
// order the directory keeps them in.
TEST(Cli, PatternsTakeTheirFilesInNameOrder) {
  TempDir dir;
  const std::vector<std::string> sorted = {
      "B.txt", "a.txt", "a0.txt", "ab.txt", "b.txt", "\xE6\xBC\xA2.txt", "\xFF.txt"};
  for (auto name = sorted.rbegin(); name != sorted.rend(); ++name) WriteFile(dir / *name, "");
  // Each name appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "n" + to_string(i).
  for (int i = 0; i < 40; ++i)
    WriteFile(dir / std::string("n").append(std::to_string(i)).append(".doc"), "");
  const auto result = RunCli({"info", "*.txt", "n1*.doc"}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected = "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n";
  for (const std::string& name : sorted) {
    expected += "0\t0\t0\t0\t0\t" + (name[0] == '\xFF' ? "\\xff.txt" : name) + "\n";
  }
  for (const char* name : {"n1.doc", "n10.doc", "n11.doc", "n12.doc", "n13.doc", "n14.doc",
                           "n15.doc", "n16.doc", "n17.doc", "n18.doc", "n19.doc"}) {
    expected += std::string("0\t0\t0\t0\t0\t") + name + "\n";
  }
  EXPECT_EQ(result.out, expected);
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
      {{"wrd", "--overwrite-backup", "no", "-"}, true, false, false, cli::Overwrite::No, {"-"}},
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
  const auto help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"-B, --no-backup", "--overwrite-backup=", "-k, --keep-date", "-n, --new-file",
        "-o, --output=DIR", "-r, --recursive", "--files0-from=F", "-q, --quiet", "-v, --verbose",
        "-h, --help", "--version"}) {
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

// Files that are not text: their kind in the report, named and left alone by a run, which exits
// with 1; --force converts binary bytes but never a text of two-byte units.
TEST(Cli, FilesThatAreNotTextAreToldAndLeftAlone) {
  using namespace std::string_literals;
  TempDir dir;
  const std::string picture = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\r"s;
  const std::string unicode = "\xFE\xFF\0a\0\r"s;
  WriteFile(dir / "memo.txt", "a\rb\r");
  WriteFile(dir / "picture.doc", picture);
  WriteFile(dir / "unicode.txt", unicode);
  const auto info = RunCli({"info", "memo.txt", "picture.doc", "unicode.txt"}, dir.Path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n0\t2\t0\t0\t0\tmemo.txt\n"
            "binary\t-\t-\t-\t-\tpicture.doc\nUTF-16BE\t-\t-\t-\t-\tunicode.txt\n");

  const auto run = RunCli({"crlf", "-B", "-q", "-r", "."}, dir.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1個のファイルを変更しました。\n");
  EXPECT_EQ(run.err,
            "「./picture.doc」\nこのファイルはテキストファイルではないので、変更しませんでした。\n"
            "「./unicode.txt」\nこのファイルはUTF-16BEのテキストなので、変更しませんでした。\n");
  EXPECT_EQ(ReadFile(dir / "picture.doc"), picture);
  EXPECT_EQ(ReadFile(dir / "unicode.txt"), unicode);

  const auto forced = RunCli({"crlf", "-B", "--force", "picture.doc", "unicode.txt"}, dir.Path());
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(ReadFile(dir / "picture.doc"), "\x89PNG\r\n\x1A\n\0\0\0\r\nIHDR\r\n"s);
  EXPECT_EQ(ReadFile(dir / "unicode.txt"), unicode);
  const auto wrd = RunCli({"wrd", "-B", "picture.doc"}, dir.Path());
  EXPECT_EQ(wrd.status, 1);
  EXPECT_NE(wrd.err.find("テキストファイルではない"), std::string::npos);
}

TEST(Escape, NamesNeverHoldAByteThatDoesNotPrint) {
  const struct {
    std::string name, escaped;
  } cases[] = {
      {"memo.txt", "memo.txt"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"csi\xC2\x9B", "csi\\xc2\\x9b"},     // a C1 control written in UTF-8
      {"\x83\x5C.txt", "\\x83\\\\.txt"},    // Shift-JIS: its 0x5C is a backslash
      {"\xC0\x9B", "\\xc0\\x9b"},           // an overlong form is no UTF-8
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // nor is a surrogate
      {"\xE6\xBC\xA2\xE5\xAD\x97 \xC3\xA9", "\xE6\xBC\xA2\xE5\xAD\x97 \xC3\xA9"},  // 漢字 é
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::EscapedName(c.name), c.escaped) << c.name;
    // A message keeps its own line ends; a name in it, in corner brackets, is escaped whole.
    EXPECT_EQ(cli::EscapedMessage("「" + c.name + "」\nx\n「" + c.name + "」"),
              "「" + c.escaped + "」\nx\n「" + c.escaped + "」");
  }
}

// However odd a name, the report keeps one row of six fields per file, and what the terminal is
// sent about the file holds no control byte but the line ends.
TEST(Cli, OddNamesStayOneRowAndMoveNoCursor) {
  TempDir dir;
  const std::vector<std::string> names = {"tab\tname.txt", "line\nend.txt", "cr\rname.txt",
                                          "esc\x1b[2J.txt", "\x83\x5C.txt"};
  for (const auto& name : names) WriteFile(dir / name, "a\r");
  std::vector<std::string> args = {"info"};
  args.insert(args.end(), names.begin(), names.end());
  args.push_back("gone\x1b]0;title\x07.txt");
  args.push_back("gone\nline.txt");
  const auto result = RunCli(args, dir.Path());
  EXPECT_EQ(result.status, 1);
  std::string expected = "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n";
  for (const auto& name : names) expected += "0\t1\t0\t0\t0\t" + cli::EscapedName(name) + "\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err,
            "「gone\\x1b]0;title\\x07.txt」\nファイルが見つかりません。\n"
            "「gone\\nline.txt」\nファイルが見つかりません。\n");

  const auto crlf = RunCli({"crlf", "esc\x1b[2J.txt"}, dir.Path());
  WriteFile(dir / "esc\x1b[2J.txt", "a\r");
  const auto declined = RunCli({"crlf", "esc\x1b[2J.txt"}, dir.Path());
  EXPECT_EQ(declined.err,
            "「esc\\x1b[2J.txt」\nバックアップファイル「esc\\x1b[2J.bak」が既に存在するので、"
            "変更しませんでした。\n");
  EXPECT_EQ(crlf.status, 0);
}

// -r takes the files of a tree that the job's Open dialog lists: hidden directories, symbolic
// links found in the tree (to files or directories) and other names are left out. A link given by
// name is followed: the user chose it.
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
  // An archive from elsewhere that points at a file of the user's own.
  std::filesystem::create_symlink(dir / "other/h.txt", dir / "arc/sub/to-h.txt");
  std::filesystem::create_symlink("../../other/h.txt", dir / "arc/sub/notes.txt");
  std::filesystem::create_directory_symlink(dir / "arc", dir / "arc-link");

  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"info", "-r", "arc"},
       "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n"
       "0\t1\t0\t0\t0\tarc/B.DOC\n0\t1\t0\t0\t0\tarc/a.txt\n0\t1\t0\t0\t0\tarc/c.log\n"
       "0\t1\t0\t0\t0\tarc/s.wrd\n0\t1\t0\t0\t0\tarc/sub/d.Hed\n"
       "0\t1\t0\t0\t0\tarc/sub/deeper/e.txt\n"},
      {{"info", "-r", "arc-link/sub"},
       "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n"
       "0\t1\t0\t0\t0\tarc-link/sub/d.Hed\n0\t1\t0\t0\t0\tarc-link/sub/deeper/e.txt\n"},
      {{"headers", "-q", "-r", "-o", dir / "other", "arc"},
       "ヘッダファイルが見つかりませんでした。\n"},
      {{"wrd", "-Bqr", "arc"}, "変更が必要なファイルはありませんでした。\n"},
      {{"crlf", "-B", "--recursive", "arc/sub", "arc/readme"}, "3個のファイルを変更しました。\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunCli(c.args, dir.Path());
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(c.args) << result.err;
    EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.args);
  }
  // crlf took d.Hed, e.txt, and readme by name; nothing else changed, the links' target least of
  // all.
  EXPECT_EQ(ReadFile(dir / "arc/sub/deeper/e.txt"), "x\r\n");
  EXPECT_EQ(ReadFile(dir / "other/h.txt"), "x\r");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "arc/sub/notes.txt"));
  const auto byName = RunCli({"crlf", "-B", "-r", "arc/link"}, dir.Path());
  EXPECT_EQ(byName.out, "1個のファイルを変更しました。\n");
  EXPECT_EQ(ReadFile(dir / "other/h.txt"), "x\r\n");
  EXPECT_EQ(ReadFile(dir / "arc/a.txt"), "x\r");
  EXPECT_EQ(ReadFile(dir / "arc/.hidden/f.txt"), "x\r");

  const auto unreadable = RunCli({"info", "-r", "none"}, dir.Path());
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "「none」\nファイルが見つかりません。\n");
}

// A file that several names of one run reach is processed once, under the first of them; each
// later one is passed over with a note. With every backup question answered yes, a second pass
// would have put the first pass's output into the backup, and the file's old bytes would be gone.
TEST(Cli, AFileReachedByTwoNamesIsProcessedOnce) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    const char* file;    // where the bytes are
    const char* backup;  // the backup of the first name
    const char* repeat;  // the name passed over, and the name it was processed under
    const char* first;
  } cases[] = {
      {"a name and ./name", {"x.txt", "./x.txt"}, "x.txt", "x.bak", "./x.txt", "x.txt"},
      {"a pattern and a name", {"*.txt", "x.txt"}, "x.txt", "x.bak", "x.txt", "x.txt"},
      {"a name given twice", {"x.txt", "x.txt"}, "x.txt", "x.bak", "x.txt", "x.txt"},
      {"a link and its target", {"link.txt", "x.txt"}, "x.txt", "link.bak", "x.txt", "link.txt"},
      {"two hard links", {"x.txt", "hard.doc"}, "x.txt", "x.bak", "hard.doc", "x.txt"},
      {"a path through ..", {"x.txt", "t/../x.txt"}, "x.txt", "x.bak", "t/../x.txt", "x.txt"},
      {"overlapping trees",
       {"-r", "t", "t/sub"},
       "t/sub/y.txt",
       "t/sub/y.bak",
       "t/sub/y.txt",
       "t/sub/y.txt"},
      {"two hard links in one tree",
       {"-r", "t"},
       "t/sub/y.txt",
       "t/a.bak",
       "t/sub/y.txt",
       "t/a.txt"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir / "t/sub");
    WriteFile(dir / "x.txt", "a\rb\r");
    WriteFile(dir / "t/sub/y.txt", "a\rb\r");
    std::vector<std::string> args = {"crlf", "--overwrite-backup=yes"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    if (std::string(c.what) == "a link and its target") {
      std::filesystem::create_symlink("x.txt", dir / "link.txt");
    }
    if (std::string(c.what) == "two hard links") {
      std::filesystem::create_hard_link(dir / "x.txt", dir / "hard.doc");
    }
    if (std::string(c.what) == "two hard links in one tree") {
      std::filesystem::create_hard_link(dir / "t/sub/y.txt", dir / "t/a.txt");
    }
    const auto result = RunCli(args, dir.Path());
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(ReadFile(dir / c.file), "a\r\nb\r\n") << c.what;
    EXPECT_EQ(ReadFile(dir / c.backup), "a\rb\r") << c.what;
    const std::string note = "「" + std::string(c.repeat) + "」\nこのファイルは「" + c.first +
                             "」と同じファイルなので、もう一度は処理しませんでした。";
    EXPECT_NE(result.err.find(note), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "1個のファイルを変更しました。")
        << c.what;
  }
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
  test::FaultySyscalls syscalls;
  fs::PosixFileSystem disk(syscalls.Table());
  const auto list = [&](std::string& err) {
    std::vector<std::string> paths;
    std::FILE* errors = std::tmpfile();
    const bool ok = cli::ListFiles(args, {filters.data(), 1}, disk, errors, paths);
    std::rewind(errors);
    char buffer[4096];
    err.assign(buffer, std::fread(buffer, 1, sizeof buffer, errors));
    std::fclose(errors);
    return std::pair(ok, paths);
  };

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
    if (failedOk && paths == all) {
      // Only letting go of a directory held for the walk may fail unseen: a descriptor that
      // merely held a place has nothing to lose.
      EXPECT_EQ(syscalls.Log().at(static_cast<std::size_t>(n - 1)), "close");
    } else if (failedOk) {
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
}

// The options as each place names them: short and long forms, without "=" and what follows.
using OptionSet = std::set<std::string>;
using OptionsByCommand = std::map<std::string, OptionSet>;  // "" is the program without a command

const std::vector<std::string> kCommands = {"wrd", "crlf", "headers", "info"};

OptionSet OptionsIn(const std::string& text) {
  OptionSet options;
  static const std::regex kOption(R"((^|[\s\[|])(--?[a-zA-Z][a-z0-9-]*))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  return options;
}

// Synopsis lines in plain text ("tarnwick-cli wrd [-B] ... FILE..."): a line for one command, for
// every COMMAND, or, with "[COMMAND]", also for the program without one.
void AddSynopsis(const std::string& line, OptionsByCommand& byCommand) {
  if (line.find("tarnwick-cli") == std::string::npos) return;
  const std::string rest = line.substr(line.find("tarnwick-cli") + std::strlen("tarnwick-cli"));
  const OptionSet options = OptionsIn(rest);
  std::istringstream words(rest);
  std::string first;
  words >> first;
  std::vector<std::string> scopes;
  if (first == "[COMMAND]") {
    scopes = kCommands;
    scopes.push_back("");
  } else if (first == "COMMAND") {
    scopes = kCommands;
  } else if (std::find(kCommands.begin(), kCommands.end(), first) != kCommands.end()) {
    scopes = {first};
  } else {
    scopes = {""};
  }
  for (const auto& scope : scopes) byCommand[scope].insert(options.begin(), options.end());
}

// The manual's roff as plain text: no font macros, no quotes, "\-" as "-".
std::string Plain(std::string roff) {
  roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
  roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  roff = std::regex_replace(roff, std::regex(R"(^\.[A-Z]+ ?)", std::regex::multiline), "");
  roff = std::regex_replace(roff, std::regex(R"(")"), "");
  roff = std::regex_replace(roff, std::regex(R"(\[ )"), "[");
  roff = std::regex_replace(roff, std::regex(R"( \])"), "]");
  return roff;
}

std::string Section(const std::string& manual, const std::string& name) {
  const auto start = manual.find(".SH " + name + "\n");
  EXPECT_NE(start, std::string::npos) << name;
  const auto end = manual.find("\n.SH ", start + 1);
  return manual.substr(start, end - start);
}

// Each command's options, in long form where there is one, as --help's table pairs them.
OptionSet LongForms(const OptionSet& options, const std::map<std::string, std::string>& longOf) {
  OptionSet longs;
  for (const auto& option : options)
    longs.insert(longOf.contains(option) ? longOf.at(option) : option);
  return longs;
}

// The command line is documented in four places besides the parser: the option table and the
// synopses of --help, the synopses and OPTIONS of the manual page, and the bash completion. They
// all name the options the parser takes, each for the commands that take it.
TEST(Cli, HelpManualAndCompletionNameTheOptionsTheParserTakes) {
  const std::string help = RunCli({"--help"}).out;
  std::map<std::string, std::string> longOf;  // short form -> long form
  OptionSet table;
  static const std::regex kRow(R"(^  (?:(-[a-zA-Z]), )?\s*(--[a-z0-9-]+))", std::regex::multiline);
  for (auto it = std::sregex_iterator(help.begin(), help.end(), kRow); it != std::sregex_iterator();
       ++it) {
    table.insert((*it)[2]);
    if ((*it)[1].matched) {
      longOf[(*it)[1]] = (*it)[2];
      table.insert((*it)[1]);
    }
  }
  ASSERT_TRUE(table.contains("--recursive")) << help;

  // What the parser takes, tried with --help so that a missing operand does not count.
  OptionsByCommand accepted;
  for (const auto& option : table) {
    cli::Arguments parsed;
    std::string error;
    if (cli::ParseArguments({option}, parsed, error)) accepted[""].insert(option);
    for (const auto& command : kCommands) {
      if (cli::ParseArguments({command, "--help", option, "ask"}, parsed, error))
        accepted[command].insert(option);
    }
  }
  OptionsByCommand acceptedLong;
  for (const auto& [scope, options] : accepted) acceptedLong[scope] = LongForms(options, longOf);

  OptionsByCommand helpSynopsis;
  std::istringstream helpLines(help.substr(help.find("usage: ")));
  for (std::string line; std::getline(helpLines, line);) AddSynopsis(line, helpSynopsis);
  for (auto& [scope, options] : helpSynopsis) options = LongForms(options, longOf);
  EXPECT_EQ(helpSynopsis, acceptedLong) << "--help's synopses";

  // A command's own help: its synopses and its options, no other command's.
  for (const auto& command : kCommands) {
    const auto own = RunCli({command, "--help"});
    EXPECT_EQ(own.status, 0) << command;
    OptionSet rows;
    for (auto it = std::sregex_iterator(own.out.begin(), own.out.end(), kRow);
         it != std::sregex_iterator(); ++it) {
      rows.insert((*it)[2]);
    }
    EXPECT_EQ(rows, acceptedLong[command]) << command << " --help's options";
    OptionsByCommand synopses;
    std::istringstream lines(own.out.substr(own.out.find("usage: ")));
    for (std::string line; std::getline(lines, line);) AddSynopsis(line, synopses);
    for (auto& [scope, options] : synopses) options = LongForms(options, longOf);
    EXPECT_EQ(synopses, (OptionsByCommand{{command, acceptedLong[command]}}))
        << command << " --help's synopses";
  }

  const std::string manual = ReadFile(std::string(TARNWICK_DIST) + "/man/tarnwick-cli.1");
  OptionsByCommand manSynopsis;
  const std::string synopsis = Section(manual, "SYNOPSIS");
  for (std::size_t start = synopsis.find('\n') + 1; start < synopsis.size();) {
    auto end = synopsis.find(".br\n", start);
    if (end == std::string::npos) end = synopsis.size();
    std::string group = Plain(synopsis.substr(start, end - start));
    std::replace(group.begin(), group.end(), '\n', ' ');
    AddSynopsis(group, manSynopsis);
    start = end + 4;
  }
  for (auto& [scope, options] : manSynopsis) options = LongForms(options, longOf);
  EXPECT_EQ(manSynopsis, acceptedLong) << "the manual's synopses";

  OptionSet manOptions;
  const std::string options = Section(manual, "OPTIONS");
  for (auto at = options.find(".TP\n"); at != std::string::npos;
       at = options.find(".TP\n", at + 1)) {
    const auto line = options.substr(at + 4, options.find('\n', at + 4) - at - 4);
    for (const auto& option : OptionsIn(Plain(line))) manOptions.insert(option);
  }
  EXPECT_EQ(manOptions, table) << "the manual's OPTIONS";

  const std::string bashCompletion = "/usr/share/bash-completion/bash_completion";
  if (!Exists(bashCompletion)) GTEST_SKIP() << "bash-completion is not installed";
  std::string script =
      "source " + bashCompletion + "; source " TARNWICK_DIST "/completion/tarnwick-cli\n";
  for (const std::string command : {"", "wrd", "crlf", "headers", "info"}) {
    script += "COMP_WORDS=(tarnwick-cli " + command +
              " -); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
              " COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=();"
              " _tarnwick_cli tarnwick-cli - " +
              (command.empty() ? "tarnwick-cli" : command) + " 2>/dev/null; echo \"" + command +
              ":${COMPREPLY[*]}\"\n";
  }
  const auto completion = test::RunProgram("/bin/bash", {"-c", script});
  ASSERT_EQ(completion.status, 0) << completion.err;
  OptionsByCommand offered;
  std::istringstream offers(completion.out);
  for (std::string line; std::getline(offers, line);) {
    const auto colon = line.find(':');
    OptionSet& set = offered[line.substr(0, colon)];
    for (const auto& option : OptionsIn(" " + line.substr(colon + 1))) set.insert(option);
  }
  EXPECT_EQ(offered, accepted) << "the completion";
}

// AddressSanitizer reserves terabytes of address space for its own use: under it the address
// space of a run cannot be bounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kBoundAddressSpace = "";
#else
constexpr const char* kBoundAddressSpace = "ulimit -v 262144 && ";
#endif

// A name in a --files0-from list that no path can be (PATH_MAX bytes or more) is reported with
// its number and where it starts; the other names are taken. It is never held whole: a 512 MiB
// entry passes through a run whose address space is bounded to 256 MiB.
TEST(Cli, ANameTooLongForAPathIsReportedWithItsPlaceInTheList) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\r");
  WriteFile(dir / "b.txt", "b\r");
  const std::string longest(PATH_MAX - 1, 'x');  // still a name: only not there
  WriteFile(dir / "list", std::string("a.txt\0", 6) + std::string(PATH_MAX, 'x') + '\0' + longest +
                              '\0' + "b.txt");
  auto result = RunCli({"crlf", "-B", "--files0-from=list"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "2個のファイルを変更しました。\n");
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
            "tarnwick-cli: name 2 of the list of names 'list' (--files0-from), from byte 7, is "
            "longer than any path can be (" +
                std::to_string(PATH_MAX - 1) + " bytes); it was left out\n");
  EXPECT_NE(result.err.find("「" + longest + "」\nファイルが見つかりません。"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "b\r\n");

  result = test::RunProgram(
      "/bin/sh",
      {"-c", std::string(kBoundAddressSpace) +
                 "{ printf 'a.txt\\0'; head -c 536870912 /dev/zero | tr '\\0' x; } | '" +
                 TARNWICK_CLI + "' info --files0-from=-"},
      dir.Path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n1\t0\t0\t0\t0\ta.txt\n");
  EXPECT_NE(result.err.find("name 2 of the list of names '-' (--files0-from), from byte 7,"),
            std::string::npos)
      << result.err;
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
