// What the batch front end does besides rewriting in place: standard input to standard output,
// new files, kept dates, a line per file, and help that must reach its reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command line in which CLI stands for the program.
test::ProgramResult Shell(std::string line, const std::string& cwd) {
  for (auto at = line.find("CLI"); at != std::string::npos; at = line.find("CLI", at + 1))
    line.replace(at, 3, Quoted(TARNWICK_CLI));
  return test::RunProgram("/bin/sh", {"-c", line}, cwd);
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Inputs whose conversion the file route and the stream routes must agree on: CR-only, mixed
// and LF-only line ends, a lead byte before a CR, and, for wrd, an argument longer than the
// fixer holds (1 MiB), which it reads again: from a pipe, that is the copy it keeps.
struct Input {
  const char* command;
  std::string bytes;
};
std::vector<Input> Inputs() {
  return {
      {"crlf", "a\rb\r\nc\nd"},
      {"crlf", std::string("\x83\r\x82\x40\r", 5)},
      {"crlf", ""},
      {"wrd", "@LOCATE(1,2)x\r@locate(10,5)\n"},
      {"wrd", "@LOCATE(" + std::string(1536 * 1024, 'x') + ",7)@LOCATE(3,4)\r"},
      {"wrd", "nothing to exchange\r\n"},
  };
}

TEST(StandardInput, ConvertsToStandardOutputAsTheFileWouldBe) {
  for (const Input& input : Inputs()) {
    const std::string shown = std::string(input.command) + " " + input.bytes.substr(0, 20);
    TempDir dir;
    WriteFile(dir / "file", input.bytes);
    WriteFile(dir / "in", input.bytes);
    const auto inPlace = Shell(std::string("CLI ") + input.command + " -B file", dir.Path());
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    const std::string expected = ReadFile(dir / "file");
    std::filesystem::create_directory(dir / "run");
    // A pipe, which can be read only once, and a redirected file, which can be read again.
    for (const char* line : {"cat ../in | CLI COMMAND -", "CLI COMMAND - < ../in"}) {
      std::string command = line;
      command.replace(command.find("COMMAND"), 7, input.command);
      const auto result = Shell(command, dir / "run");
      EXPECT_EQ(result.status, 0) << shown << ": " << result.err;
      EXPECT_EQ(result.err, "") << shown;
      EXPECT_TRUE(result.out == expected) << shown << " via " << line;
      EXPECT_TRUE(Names(dir / "run").empty()) << shown << ": no backup, no hidden file";
    }
    EXPECT_TRUE(ReadFile(dir / "in") == input.bytes);
  }
}

TEST(StandardInput, InfoAndHeadersReadIt) {
  TempDir dir;
  const auto info = Shell("printf 'a\\rb\\r\\n@LOCATE(1,2)' | CLI info -", dir.Path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n1\t1\t0\t1\t0\t-\n");

  std::filesystem::create_directory(dir / "out");
  const std::string log = std::string(TARNWICK_FIXTURES) + "/header/worked-example.log";
  const auto headers = Shell("cat " + Quoted(log) + " | CLI headers -o out -", dir.Path());
  EXPECT_EQ(headers.status, 0) << headers.err;
  EXPECT_EQ(headers.out.rfind("3個のヘッダファイルを作成しました。", 0), 0u) << headers.out;
  EXPECT_EQ(test::DirectoryContents(dir / "out").size(), 3u);
}

// A file that is not text is no more converted from a pipe or into a new file than in place;
// --force converts binary bytes, never a UTF-16 text.
TEST(StandardInput, AFileThatIsNotTextIsRefusedOnEveryRoute) {
  TempDir dir;
  const auto picture = Shell("printf '\\211PNG\\r\\n\\032\\n\\0\\r' > pic.doc", dir.Path());
  ASSERT_EQ(picture.status, 0) << picture.err;
  for (const char* line :
       {"CLI crlf - < pic.doc", "cat pic.doc | CLI wrd -", "CLI crlf -n pic.doc out"}) {
    const auto result = Shell(line, dir.Path());
    EXPECT_EQ(result.status, 1) << line;
    EXPECT_NE(result.err.find("このファイルはテキストファイルではないので、変更しませんでした。"),
              std::string::npos)
        << line << ": " << result.err;
    EXPECT_FALSE(Exists(dir / "out")) << line;
  }
  const auto forced = Shell("CLI crlf -f - < pic.doc", dir.Path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, std::string("\x89PNG\r\n\x1A\n\0\r\n", 11));
  const auto unicode = Shell("printf '\\377\\376a\\0\\r\\0' | CLI crlf -f -", dir.Path());
  EXPECT_EQ(unicode.status, 1);
  EXPECT_NE(unicode.err.find("UTF-16LE"), std::string::npos) << unicode.err;
}

TEST(StandardInput, IsTheOnlyOperand) {
  TempDir dir;
  for (const char* line : {"CLI crlf - a.txt", "CLI wrd -r -", "CLI info a.txt -"}) {
    const auto result = Shell(line, dir.Path());
    EXPECT_EQ(result.status, 2) << line;
    EXPECT_NE(result.err.find("'-' (standard input) must be the only"), std::string::npos)
        << result.err;
  }
}

TEST(NewFile, WritesTheConvertedInAndLeavesInAsItIs) {
  for (const Input& input : Inputs()) {
    TempDir dir;
    WriteFile(dir / "file", input.bytes);
    WriteFile(dir / "in.txt", input.bytes);
    ASSERT_EQ(Shell(std::string("CLI ") + input.command + " -B file", dir.Path()).status, 0);
    const auto result =
        Shell(std::string("CLI ") + input.command + " -n in.txt out.txt", dir.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ReadFile(dir / "out.txt") == ReadFile(dir / "file")) << input.command;
    EXPECT_TRUE(ReadFile(dir / "in.txt") == input.bytes);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"file", "in.txt", "out.txt"}));
  }
  // Standard input into a new file, and a file to standard output.
  TempDir dir;
  WriteFile(dir / "in.txt", "a\r");
  EXPECT_EQ(Shell("printf 'x\\r' | CLI crlf -n - new.txt", dir.Path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "new.txt"), "x\r\n");
  EXPECT_EQ(Shell("CLI crlf --new-file in.txt -", dir.Path()).out, "a\r\n");
  // Made as any new file is: the mode the umask leaves.
  const auto made = Shell("umask 027 && CLI crlf -n in.txt masked.txt", dir.Path());
  EXPECT_EQ(made.status, 0) << made.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "masked.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// OUT is created, never replaced, whatever it is; and what cannot be made leaves no trace.
TEST(NewFile, NeverReplacesOut) {
  TempDir dir;
  WriteFile(dir / "in.txt", "a\r");
  WriteFile(dir / "taken.txt", "precious");
  std::filesystem::create_directory(dir / "dir");
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  std::filesystem::create_symlink("taken.txt", dir / "link");
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"taken.txt"}, "「taken.txt」\nこのファイルは既に存在するので、作成しませんでした。\n"},
      {{"dir"}, "「dir」\nこのファイルは既に存在するので、作成しませんでした。\n"},
      {{"dangling"}, "「dangling」\nこのファイルは既に存在するので、作成しませんでした。\n"},
      {{"link"}, "「link」\nこのファイルは既に存在するので、作成しませんでした。\n"},
      {{"in.txt"}, "「in.txt」\nこのファイルは既に存在するので、作成しませんでした。\n"},
      {{"none/out.txt"},
       "「none/out.txt」\nNo such file or directory\nこのファイルは作成していません。\n"},
  };
  for (const auto& c : cases) {
    const auto result = Shell("LC_ALL=C CLI crlf -n in.txt " + c.args[0], dir.Path());
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  EXPECT_EQ(ReadFile(dir / "taken.txt"), "precious");
  EXPECT_EQ(ReadFile(dir / "in.txt"), "a\r");
  EXPECT_FALSE(Exists(dir / "nowhere"));
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{"dangling", "dir", "in.txt", "link", "taken.txt"}));

  const auto missing = Shell("CLI crlf -n gone.txt out.txt", dir.Path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "「gone.txt」\nファイルが見つかりません。\n");
  EXPECT_FALSE(Exists(dir / "out.txt"));
  // A write that fails (the file size limit) leaves no OUT behind.
  WriteFile(dir / "big.txt", std::string(64 * 1024, '\r'));
  const auto limited = Shell("ulimit -f 8 && CLI crlf -n big.txt out.txt", dir.Path());
  EXPECT_EQ(limited.status, 1);
  EXPECT_FALSE(Exists(dir / "out.txt"));
  for (const char* line : {"CLI crlf -n in.txt", "CLI crlf -n a b c", "CLI crlf -n -r in.txt x"}) {
    EXPECT_EQ(Shell(line, dir.Path()).status, 2) << line;
  }
}

// A signal while standard input is still coming is no end of the input: the new file does not
// appear, and the run ends with 128 + the signal.
TEST(NewFile, ASignalWhileReadingMakesNone) {
  TempDir dir;
  const auto result = Shell(
      "(printf 'a\\r'; sleep 5) | CLI crlf -n - out.txt & pid=$!; sleep 0.5; kill -TERM $pid;"
      " wait $pid; echo $?",
      dir.Path());
  EXPECT_EQ(result.out, "143\n") << result.err;
  EXPECT_NE(result.err.find("中断しました。"), std::string::npos) << result.err;
  EXPECT_FALSE(Exists(dir / "out.txt"));
  EXPECT_TRUE(Names(dir.Path()).empty());
}

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// -k: the rewritten file keeps its dates, by rename and in place (a file of two names), and the
// backup keeps its own; without -k the file is dated now.
TEST(KeepDate, TheRewrittenFileKeepsItsTimes) {
  const struct {
    const char* command;
    bool keep, twoNames;
  } cases[] = {
      {"crlf -k memo.txt", true, false}, {"wrd --keep-date memo.txt", true, false},
      {"crlf -k memo.txt", true, true},  {"crlf -kB memo.txt", true, true},
      {"crlf memo.txt", false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "memo.txt", "@LOCATE(1,2)\r");
    if (c.twoNames) ::link((dir / "memo.txt").c_str(), (dir / "other").c_str());
    const timespec times[2] = {{820454400, 123456789}, {825000000, 987654321}};  // 1996
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "memo.txt").c_str(), times, 0), 0);
    const auto result = Shell(std::string("CLI ") + c.command, dir.Path());
    EXPECT_EQ(result.status, 0) << c.command << ": " << result.err;
    struct stat st {};  // before the file is read, which sets its access time
    ASSERT_EQ(::stat((dir / "memo.txt").c_str(), &st), 0);
    ASSERT_NE(ReadFile(dir / "memo.txt"), "@LOCATE(1,2)\r") << c.command;
    if (c.keep) {
      EXPECT_EQ(Nanoseconds(st.st_mtim), Nanoseconds(times[1])) << c.command;
      EXPECT_EQ(Nanoseconds(st.st_atim), Nanoseconds(times[0])) << c.command;
    } else {
      EXPECT_NE(Nanoseconds(st.st_mtim), Nanoseconds(times[1])) << c.command;
    }
    if (Exists(dir / "memo.bak")) {
      ASSERT_EQ(::stat((dir / "memo.bak").c_str(), &st), 0);
      EXPECT_EQ(Nanoseconds(st.st_mtim), Nanoseconds(times[1])) << c.command << ": the backup";
    }
  }
  // A new file takes the times of IN.
  TempDir dir;
  WriteFile(dir / "in.txt", "a\r");
  const timespec times[2] = {{820454400, 0}, {825000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "in.txt").c_str(), times, 0), 0);
  ASSERT_EQ(Shell("CLI crlf -k -n in.txt out.txt", dir.Path()).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
}

// -v: one line per file, after whatever message that file got.
TEST(Verbose, SaysWhatBecameOfEachFile) {
  TempDir dir;
  WriteFile(dir / "a.wrd", "@LOCATE(1,2)\r\n");
  WriteFile(dir / "b.wrd", "clean\r\n");
  WriteFile(dir / "c.wrd", "@LOCATE(1,2)\r\n");
  WriteFile(dir / "c.bak", "old");
  WriteFile(dir / "d.wrd", "@LOCATE(1,2)\r\n");
  ::chmod((dir / "d.wrd").c_str(), 0444);
  const auto result = Shell("LC_ALL=C CLI wrd -v a.wrd b.wrd c.wrd d.wrd", dir.Path());
  EXPECT_EQ(result.status, ::geteuid() == 0 ? 0 : 1) << result.err;
  std::string expected =
      "a.wrd: converted (backup a.bak)\n"
      "b.wrd: nothing to change\n"
      "「c.wrd」\nバックアップファイル「c.bak」が既に存在するので、変更しませんでした。\n"
      "c.wrd: backup kept: c.bak exists, so the file is left as it was\n";
  // Root may write any file; anyone else is refused, with the reason.
  if (::geteuid() == 0)
    expected += "d.wrd: converted (backup d.bak)\n";
  else
    expected += "d.wrd: skipped: Permission denied\n";
  // A file renamed into place in a batch says so once the batch is in: the lines come in the
  // order the files were done with, each once.
  const auto lines = [](const std::string& text) {
    std::multiset<std::string> set;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) set.insert(line);
    return set;
  };
  EXPECT_EQ(lines(result.err), lines(expected)) << result.err;
  EXPECT_LT(result.err.find("「c.wrd」"), result.err.find("c.wrd: backup kept")) << result.err;

  std::filesystem::create_directory(dir / "out");
  const std::string log = std::string(TARNWICK_FIXTURES) + "/header/worked-example.log";
  const auto headers = Shell("CLI headers -v -o out " + Quoted(log) + " gone.log", dir.Path());
  EXPECT_EQ(headers.err, log + ": 3 descriptions\n「gone.log」\nファイルが見つかりません。\n");
  // -q and -v: the last one counts.
  const auto quiet = Shell("CLI wrd -v -q -B a.wrd", dir.Path());
  EXPECT_EQ(quiet.err, "");
}

// Help and version are the whole of such a run: one that cannot be written has failed.
TEST(Help, AndVersionThatCannotBeWrittenFail) {
  TempDir dir;
  for (const char* args : {"--help", "crlf --help", "--version", "info --version"}) {
    const auto result = Shell(std::string("CLI ") + args + " > /dev/full", dir.Path());
    EXPECT_EQ(result.status, 1) << args;
    EXPECT_NE(result.err.find("tarnwick-cli: cannot write the "), std::string::npos) << args;
    EXPECT_EQ(Shell(std::string("CLI ") + args, dir.Path()).status, 0) << args;
  }
  EXPECT_EQ(Shell("CLI headers --version", dir.Path()).out,
            std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n");
}

}  // namespace
}  // namespace tarnwick
