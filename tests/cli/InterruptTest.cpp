// Ctrl-C, kill and a closed terminal at many moments of a real tarnwick-cli run: the file at hand
// is never a mixture, and the user is told what happened.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

bool AnyHiddenEntry(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().front() == '.') return true;
  }
  return false;
}

TEST(Interrupt, NeverLeavesAMixtureAndAlwaysSaysSo) {
  struct Job {
    const char* command;
    std::string_view unit, converted;
  } const jobs[] = {
      {"crlf", "\x93\xFA\x96\x7B\x8C\xEA line of text\r",
       "\x93\xFA\x96\x7B\x8C\xEA line of text\r\n"},
      {"wrd", "@LOCATE(10,5)\x83\x40\r", "@LOCATE(5;10)\x83\x40\r\n"},
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const int delaysMs[] = {0, 1, 3, 8, 15, 30, 60, 120};
  constexpr std::size_t kBytes = 24 << 20;
  int interrupted = 0, finished = 0;
  for (const auto& job : jobs) {
    const std::string before = Repeat(job.unit, kBytes);
    const std::string after =
        Repeat(job.converted, before.size() / job.unit.size() * job.converted.size());
    for (const bool keep : {true, false}) {
      for (std::size_t i = 0; i < std::size(delaysMs); ++i) {
        const int signal = signals[i % std::size(signals)];
        SCOPED_TRACE(::testing::Message() << job.command << (keep ? "" : " -B") << ", signal "
                                          << signal << " after " << delaysMs[i] << " ms");
        TempDir dir;
        const std::string name = std::string("big.") + (job.command[0] == 'w' ? "wrd" : "txt");
        WriteFile(dir / name, before);
        WriteFile(dir / "second.txt", "second\r");
        std::vector<std::string> args{job.command, name, "second.txt"};
        if (!keep) args.insert(args.begin() + 1, "-B");
        const auto result = test::RunProgram(TARNWICK_CLI, args, dir.Path(),
                                             {signal, std::chrono::milliseconds(delaysMs[i])});
        const std::string now = ReadFile(dir / name);
        ASSERT_TRUE(now == before || now == after) << "the file is a mixture";
        EXPECT_FALSE(AnyHiddenEntry(dir.Path())) << "a hidden file was left behind";
        if (result.status == 128 + signal) {
          ++interrupted;
          EXPECT_NE(result.err.find("中断しました。"), std::string::npos) << result.err;
          EXPECT_FALSE(result.out.empty()) << "no summary";
          if (now == before) {
            // Stopped while the file was worked on (which the message names), or before.
            EXPECT_TRUE(result.err.find("「" + name + "」") != std::string::npos ||
                        result.err.find("まだ処理していないファイルは変更していません。") !=
                            std::string::npos)
                << result.err;
            EXPECT_FALSE(Exists(dir / "big.bak"));
          }
        } else if (result.status == -1) {
          // Killed before the run began (or after it ended), when the signal still has its
          // ordinary effect: no file is being changed then.
          EXPECT_TRUE(result.out.empty() || now == after);
        } else {
          ASSERT_EQ(result.status, 0) << result.err;
          ++finished;
          EXPECT_TRUE(now == after);
        }
        if (Exists(dir / "big.bak")) {
          EXPECT_TRUE(ReadFile(dir / "big.bak") == before);
        }
      }
    }
  }
  // The delays reach from before the first byte to after the end on any machine.
  EXPECT_GT(interrupted, 0);
}

// A file size limit (ulimit -f) that the new contents pass: SIGXFSZ would end the run without a
// word and leave the hidden file behind. It is an ordinary failure instead: the message names the
// file and the system's reason, the file is as it was, nothing is left over, and the run goes on.
TEST(SizeLimit, AWriteBeyondTheLimitIsAFailureThatLeavesTheFileAsItWas) {
  constexpr int kLimitBlocks = 400;            // of 512 bytes, as sh counts them: 200 KiB
  const std::string before(150 * 1024, '\r');  // fits; its CR LF form does not
  const struct {
    const char* what;
    bool link;  // a symbolic link is written over in place, from a copy of its old bytes
    bool keep;
  } cases[] = {
      {"a file, backup kept", false, true},
      {"a file, -B", false, false},
      {"a symbolic link, backup kept", true, true},
      {"a symbolic link, -B", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "big.txt", before);
    WriteFile(dir / "small.txt", "a\r");
    if (c.link) std::filesystem::create_symlink("big.txt", dir / "link.txt");
    const std::string name = c.link ? "link.txt" : "big.txt";
    const std::string command = "ulimit -f " + std::to_string(kLimitBlocks) + " && exec '" +
                                TARNWICK_CLI + "' crlf " + (c.keep ? "" : "-B ") + name +
                                " small.txt";
    const auto result = test::RunProgram("/bin/sh", {"-c", command}, dir.Path());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("「" + name + "」\n" + std::strerror(EFBIG)), std::string::npos)
        << result.err;
    EXPECT_TRUE(ReadFile(dir / "big.txt") == before);
    EXPECT_EQ(ReadFile(dir / "small.txt"), "a\r\n");  // the run went on
    EXPECT_FALSE(AnyHiddenEntry(dir.Path())) << "a hidden file was left behind";
    EXPECT_FALSE(Exists(dir / "big.bak"));
    EXPECT_FALSE(Exists(dir / "link.bak"));
  }
}

}  // namespace
}  // namespace tarnwick
