// tarnwick-cli -r over trees that change under the run and trees deeper than a path may be long,
// run as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/DeepTree.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace stdfs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process that `parent` started, once it has one.
pid_t ChildOf(pid_t parent) {
  const std::string children =
      ReadText("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  return children.empty() ? 0 : static_cast<pid_t>(std::stol(children));
}

// Whether the traced run is stopped by the signal strace gave it: strace says so in its trace
// once the stop has begun. (The process's state alone cannot tell: a traced process shows as
// stopped at every call its tracer looks at.)
bool Stopped(const std::string& trace) {
  return ReadText(trace).find("--- stopped by SIGSTOP ---") != std::string::npos;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The run is stopped by strace at its first lock, which it takes on the first file it changes
// (a.txt), long before it comes to zsub; meanwhile zsub is moved aside and a link to a directory
// outside the tree is put in its place; then the run goes on. It must leave the link alone, name
// zsub, and end with status 1.
TEST(StoppedTreeRun, ADirectorySwappedForALinkMeanwhileIsLeftAlone) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  stdfs::create_directories(dir / "tree/zsub");
  stdfs::create_directories(dir / "outside");
  stdfs::create_directories(dir / "aside");
  WriteFile(dir / "tree/a.txt", "a\r");
  WriteFile(dir / "tree/zsub/decoy.txt", "b\r");
  WriteFile(dir / "outside/decoy.txt", "outside\r");

  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::freopen((dir / "out").c_str(), "w", stdout);
    ::freopen((dir / "err").c_str(), "w", stderr);
    ::freopen("/dev/null", "r", stdin);
    ::execl("/usr/bin/strace", "strace", "-f", "-qq", "-o", (dir / "trace").c_str(), "-e",
            "trace=flock", "-e", "inject=flock:signal=SIGSTOP:when=1", TARNWICK_CLI, "crlf", "-r",
            (dir / "tree").c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(tracer, 0);
  pid_t run = 0;
  const bool stopped =
      WaitFor([&] { return (run = ChildOf(tracer)) != 0 && Stopped(dir / "trace"); });
  if (!stopped) {
    ::kill(tracer, SIGKILL);
    ::waitpid(tracer, nullptr, 0);
    // A machine that does not let a process trace its child (a container without ptrace).
    GTEST_SKIP() << "the run could not be stopped: " << ReadText(dir / "err");
  }
  stdfs::rename(dir / "tree/zsub", dir / "aside/zsub");
  stdfs::create_directory_symlink(dir / "outside", dir / "tree/zsub");
  ::kill(run, SIGCONT);
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(tracer, &status, WNOHANG) == tracer; })) {
    ::kill(run, SIGKILL);
    ::waitpid(tracer, &status, 0);
    FAIL() << "the run did not go on after SIGCONT: " << ReadText(dir / "trace");
  }

  const std::string err = ReadText(dir / "err");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_TRUE(ReadText(dir / "out").starts_with("1個のファイルを変更しました。\n"));
  EXPECT_NE(err.find("「" + dir / "tree/zsub" + "」\n実行中に変更されたので、そのままにしました。"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(dir / "tree/a.txt"), "a\r\n");
  EXPECT_EQ(ReadFile(dir / "outside/decoy.txt"), "outside\r");
  EXPECT_FALSE(test::Exists(dir / "outside/decoy.bak"));
  EXPECT_EQ(ReadFile(dir / "aside/zsub/decoy.txt"), "b\r");
}

// 300 levels of 19 bytes: the file at the bottom is converted, and a message about it names
// its whole path.
TEST(DeepTreeRun, IsConvertedAndNamedByItsWholePath) {
  TempDir dir;
  const test::DeepTree deep(dir / "tree", "level-of-nineteen-b", 300, "deep.txt", "x\r");
  deep.Write("kept.txt", "y\r");
  deep.Write("kept.bak", "an older backup\r");
  const auto result =
      test::RunProgram(TARNWICK_CLI, {"crlf", "-r", "--overwrite-backup=no", dir / "tree"});
  EXPECT_EQ(result.status, 0) << result.err;  // skipped as asked
  EXPECT_TRUE(result.out.starts_with("1個のファイルを変更しました。\n")) << result.out;
  EXPECT_EQ(deep.Read("deep.txt"), "x\r\n");
  EXPECT_EQ(deep.Read("deep.bak"), "x\r");
  EXPECT_EQ(deep.Read("kept.txt"), "y\r");
  EXPECT_NE(result.err.find("「" + deep.Bottom() + "/kept.txt」"), std::string::npos)
      << result.err.size();
  // The report takes the tree's files the same way.
  const auto report = test::RunProgram(TARNWICK_CLI, {"info", "-r", dir / "tree"});
  EXPECT_EQ(report.status, 0) << report.err.size();
  EXPECT_NE(report.out.find("1\t0\t0\t0\t0\t" + deep.Bottom() + "/deep.txt\n"), std::string::npos);
  EXPECT_NE(report.out.find("0\t1\t0\t0\t0\t" + deep.Bottom() + "/kept.txt\n"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
