/*
 * Checks how the backup of a file about to be rewritten is named, made and given up. PrepareBackup
 * hands the backup's path back through its last argument, asks through the host before replacing
 * an older backup, and returns false when the rewrite must not go on. ReleaseBackup comes after it
 * and keeps or deletes that backup as state.KeepBackups says. The scripted host supplies the
 * answers and records questions and messages, so the tests can also tell that nothing was asked.
 */
#include "convert/Backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/ScriptedHost.h"
#include "core/support/TempDir.h"

namespace tarnwick::convert {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScriptedHost;
using testing::TempDir;
using testing::WriteFile;

// Only a dot in the last part of the path counts, so "/wrd.old/song" gains ".bak" at its end,
// while "a.b.txt" loses both of its endings. The last row maps to itself.
TEST(Backup, NameReplacesEverythingAfterTheFirstDot) {
  struct Case {
    const char* file;
    const char* backup;
  } cases[] = {
      {"/text/memo.txt", "/text/memo.bak"},
      {"/text/readme", "/text/readme.bak"},
      {"/text/a.b.txt", "/text/a.bak"},
      {"/text/memo.", "/text/memo.bak"},
      {"/wrd.old/song", "/wrd.old/song.bak"},
      {"/Text/MEMO.TXT", "/Text/MEMO.bak"},
      {"memo.txt", "memo.bak"},
      {"/text/memo.bak", "/text/memo.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBackupName(c.file), c.backup) << c.file;
}

TEST(Backup, QuestionShowsTheBackupInUpperCase) {
  EXPECT_EQ(OverwriteQuestion("/text/memo.bak"),
            "/TEXT/MEMO.BAK\nこのファイルは既に存在します。\n\n上書きしますか？");
}

struct BackupFixture : ::testing::Test {
  TempDir dir;
  ScriptedHost host;
  run::RunState state;
  // Built from `state` and `host`, so it must stay declared after them: members are initialised in
  // the order of declaration.
  run::RunContext ctx{state, host, text::PosixFileSystemInstance()};
  std::string backup;
};

TEST_F(BackupFixture, CopyKeepsBytesModeAndTime) {
  const std::string file = dir / "memo.txt";
  // The length 7 is given because the text holds a NUL; without it the string would end after
  // "old\r".
  WriteFile(file, std::string("old\r\x00\x1A\xff", 7));
  ::chmod(file.c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 1234, 4321), 0);
  }
  // The access time comes first, then the modification time. Its 5000 nanoseconds catch a copy
  // that keeps whole seconds only.
  const timespec times[2] = {{1000000000, 0}, {1234567890, 5000}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);

  ASSERT_TRUE(PrepareBackup(ctx, file, backup));
  EXPECT_EQ(backup, dir / "memo.bak");
  EXPECT_EQ(ReadFile(backup), ReadFile(file));
  struct stat st {};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 5000);
  if (root) {  // the owner can only be given away by root
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  EXPECT_TRUE(host.questions.empty());
}

TEST_F(BackupFixture, AnExistingBackupIsReplacedOnlyAfterYes) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "new");
  WriteFile(dir / "memo.bak", "first backup");

  // No comes first: both files must still hold their old bytes, which the Yes below then relies
  // on.
  host.AnswerYesNo(false);
  EXPECT_FALSE(PrepareBackup(ctx, file, backup));
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "first backup");
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(host.questions.back(), OverwriteQuestion(dir / "memo.bak"));

  host.AnswerYesNo(true);
  EXPECT_TRUE(PrepareBackup(ctx, file, backup));
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "new");
  EXPECT_FALSE(ctx.failures.Pending());
}

TEST_F(BackupFixture, ABackupNameThatIsNoOrdinaryFileIsNeverOverwritten) {
  // A directory and a hidden name escape the existence test; the copy must refuse them anyway.
  const std::string file = dir / "memo.txt";
  WriteFile(file, "data");
  std::filesystem::create_directory(dir / "memo.bak");
  EXPECT_FALSE(PrepareBackup(ctx, file, backup));
  EXPECT_TRUE(ctx.failures.Pending());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "memo.bak"));

  // The first dot of ".profile" is its first character, so the backup name is just ".bak".
  const std::string hidden = dir / ".profile";
  WriteFile(hidden, "profile");
  WriteFile(dir / ".bak", "someone else's");
  EXPECT_FALSE(PrepareBackup(ctx, hidden, backup));
  EXPECT_EQ(ReadFile(dir / ".bak"), "someone else's");
}

TEST_F(BackupFixture, AFileWhoseBackupIsItselfIsLeftAlone) {
  const std::string file = dir / "notes.bak";
  WriteFile(file, "keep me");
  EXPECT_FALSE(PrepareBackup(ctx, file, backup));
  EXPECT_EQ(ReadFile(file), "keep me");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].text.find(file), std::string::npos);
  // No question either, since a Yes could only mean copying the file over itself.
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(ctx.refused, 1);
}

TEST_F(BackupFixture, ReleaseFollowsTheCheckBox) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "x");
  ASSERT_TRUE(PrepareBackup(ctx, file, backup));
  // KeepBackups is still on here, so this call leaves the backup for the second one to delete.
  ReleaseBackup(ctx, backup);
  EXPECT_TRUE(Exists(backup));
  state.KeepBackups = false;
  ReleaseBackup(ctx, backup);
  EXPECT_FALSE(Exists(backup));
}

}  // namespace
}  // namespace tarnwick::convert
