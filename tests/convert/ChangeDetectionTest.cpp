// Another program's write of the same size while a file is converted, on media whose times show
// it and on media whose times cannot (FAT, exFAT, FUSE, whole seconds), played by the system-call
// table: the write is never lost, and only where the times cannot tell is the file read again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/LineBreakWorker.h"
#include "fs/PosixFileSystem.h"
#include "support/CaseName.h"
#include "support/FaultySyscalls.h"
#include "support/RewriteFixture.h"

namespace tarnwick::convert {
namespace {

using test::ReadFile;
using test::WriteFile;

const std::string kOld = "old line\rold line\r";
const std::string kNew = "old line\r\nold line\r\n";
const std::string kOthers = "theirs!!\rtheirs!!\r";  // as long as kOld
const char* const kChangedText =
    "」\nこのファイルは変換中に変更されたので、置き換えていません。元のままです。";

// What a medium keeps of a file's times, as the system-call table shows them.
struct Medium {
  const char* name;
  std::int64_t granularityNs;  // 0: the kernel's own times
  long kind;                   // the type fstatfs answers; 0: the real one
  bool links;                  // FAT and exFAT have none
};
const Medium kExfat = {"exFAT", 10000000, 0x2011BAB0, false};
const Medium kFuseFat = {"FAT through FUSE", 2000000000, 0x65735546, false};
const Medium kSeconds = {"a medium of whole seconds", 1000000000, 0, true};
const Medium kFine = {"the disk of the tests", 0, 0, true};

struct Case {
  const char* name;
  Medium medium;
  bool twoNames;  // the in-place route
  bool keepBackup;
  const char* writeBefore;  // the call before which the other program writes; null: it does not
  int nth;
};

// The other program writes once the new contents are made, before they are synced as they are
// closed (a run's batch that waits for no flush of the whole file system, as on FUSE), or, in
// place, before the copy of the old bytes takes its name.
const Case kCases[] = {
    {"exFAT, without a backup", kExfat, false, false, "fsync", 1},
    {"exFAT, keeping a backup (a copy)", kExfat, false, true, "fsync", 1},
    {"exFAT, in place", kExfat, true, true, "renameat2", 1},
    {"FAT through FUSE", kFuseFat, false, true, "fsync", 1},
    {"whole seconds", kSeconds, false, false, "fsync", 1},
    {"the disk of the tests", kFine, false, true, "fsync", 1},
    {"the disk of the tests, in place", kFine, true, true, "renameat2", 1},
    {"exFAT, nobody writes", kExfat, false, true, nullptr, 0},
    {"exFAT in place, nobody writes", kExfat, true, false, nullptr, 0},
    {"the disk of the tests, nobody writes", kFine, false, true, nullptr, 0},
    {"the disk of the tests in place, nobody writes", kFine, true, true, nullptr, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A time with nothing below 10 ms, so that the medium's rounding keeps it as it is.
constexpr struct timespec kOldTime = {828360000, 500000000};

// Another program writes the same number of bytes over the file, and its times stay as they
// were, as on a medium that keeps them coarsely; the kernel still moves the change time.
void WriteOverKeepingTimes(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {kOldTime, kOldTime};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

std::vector<std::string> HiddenEntries(const std::string& directory) {
  std::vector<std::string> hidden;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().string());
  }
  return hidden;
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string joined;
  for (const auto& call : calls) joined += call + " ";
  return joined;
}

class ChangeDetection : public test::RewriteFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ChangeDetection, ASameSizeWriteMeanwhileIsNeverLost) {
  const Case& c = GetParam();
  const std::string file = dir / "memo.txt", backup = dir / "memo.bak", other = dir / "other.txt";
  WriteFile(file, kOld);
  const struct timespec times[2] = {kOldTime, kOldTime};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  if (c.twoNames) {
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
  }
  state.KeepBackups = c.keepBackup;

  test::FaultySyscalls kernel;
  if (c.medium.granularityNs != 0) kernel.CoarseTimes(c.medium.granularityNs, c.medium.kind);
  if (!c.medium.links) kernel.Refuse("link", EPERM);
  if (c.writeBefore) {
    kernel.Before(c.writeBefore, c.nth, [&] { WriteOverKeepingTimes(file, kOthers); });
  }
  fs::PosixFileSystem medium(kernel.Table());
  run::RunContext run(state, host, medium);
  FileOpen2(run, file);
  run.batch.Commit(run);
  const std::string calls = Joined(kernel.Log());

  if (c.writeBefore) {
    EXPECT_EQ(ReadFile(file), kOthers) << calls;
    EXPECT_EQ(run.refused, 1);
    EXPECT_EQ(state.FileCount, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "「" + file + kChangedText);
    EXPECT_FALSE(std::filesystem::exists(backup));
  } else {
    EXPECT_EQ(ReadFile(file), kNew) << calls;
    EXPECT_EQ(run.refused, 0);
    EXPECT_EQ(state.FileCount, 1);
    if (c.keepBackup) {
      EXPECT_EQ(ReadFile(backup), kOld);
    }
  }
  if (c.twoNames) {
    EXPECT_EQ(ReadFile(other), ReadFile(file));
  }
  EXPECT_FALSE(run.failures.Pending()) << *run.failures.TakeLast();
  EXPECT_EQ(HiddenEntries(dir.Path()), std::vector<std::string>{});
  // The file is read again, through its descriptor, only where the times cannot tell; on the
  // disk of the tests the change time told.
  const bool readAgain = c.medium.granularityNs != 0;
  EXPECT_EQ(kernel.CallsOf("pread") > 0, readAgain) << calls;
}

INSTANTIATE_TEST_SUITE_P(Media, ChangeDetection, ::testing::ValuesIn(kCases),
                         test::CaseName<::testing::TestParamInfo<Case>>);

}  // namespace
}  // namespace tarnwick::convert
