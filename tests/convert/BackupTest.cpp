#include "convert/Backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "convert/LineBreakWorker.h"
#include "convert/WrdFix.h"
#include "fs/PosixFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/RewriteFixture.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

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
      // The new extension follows the case of the file's own, or of its name without one.
      {"/Text/MEMO.TXT", "/Text/MEMO.BAK"},
      {"/text/Memo.Txt", "/text/Memo.bak"},
      {"/TEXT/memo.txt", "/TEXT/memo.bak"},
      {"/text/README", "/text/README.BAK"},
      {"/text/MEMO.", "/text/MEMO.BAK"},
      {"/text/SONG.123", "/text/SONG.BAK"},
      {"/text/song.123", "/text/song.bak"},
      {"/text/A.B.TXT", "/text/A.BAK"},
      {"/text/2024.TXT", "/text/2024.BAK"},
      {"/text/2024.001", "/text/2024.bak"},
      {"/text/\xe6\x97\xa5.TXT", "/text/\xe6\x97\xa5.BAK"},
      {"memo.txt", "memo.bak"},
      {"/text/memo.bak", "/text/memo.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBackupName(c.file), c.backup) << c.file;
}

TEST(Backup, QuestionNamesTheBackupAsItIsOnDisk) {
  EXPECT_EQ(OverwriteQuestion("/Text/memo.bak"),
            "/Text/memo.bak\nこのファイルは既に存在します。\n\n上書きしますか？");
}

struct BackupFixture : test::RewriteFixture {
  // Makes `file` one this user may not write. Root may write any file, so there the kernel's
  // answer is made up by `fs`.
  void RefuseWriting(const std::string& file, test::FaultyFileSystem& fs) {
    ::chmod(file.c_str(), 0444);
    if (::geteuid() == 0) {
      fs.OnlyKind(test::Call::CheckWritable);
      fs.FailAt(1);
    }
  }
  struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Every entry of the directory, hidden ones included.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BackupFixture, TheOriginalBecomesTheBackup) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, std::string("old\r\x1B\x1A\xff", 7));
  ::chmod(file.c_str(), 0640);
  const timespec times[2] = {{1000000000, 0}, {1234567890, 5000}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  const auto before = Stat(file);

  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(file), std::string("old\r\n\x1B\x1A\xff\r\n", 10));
  const auto backup = Stat(dir / "memo.bak");
  EXPECT_EQ(backup.st_ino, before.st_ino);  // not a copy: the very file
  EXPECT_EQ(backup.st_nlink, 1u);
  EXPECT_EQ(backup.st_mtim.tv_sec, 1234567890);
  const auto after = Stat(file);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"memo.bak", "memo.txt"}));
  EXPECT_TRUE(host.questions.empty());
  EXPECT_FALSE(ctx.failures.Pending());
}

TEST_F(BackupFixture, AnExistingBackupIsReplacedOnlyAfterYes) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "new\r");
  WriteFile(dir / "memo.bak", "first backup");

  host.AnswerYesNo(false);
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "first backup");
  EXPECT_EQ(ReadFile(file), "new\r");
  EXPECT_EQ(host.questions.back(), OverwriteQuestion(dir / "memo.bak"));
  EXPECT_EQ(state.FileCount, 0);

  host.AnswerYesNo(true);
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "new\r");
  EXPECT_EQ(ReadFile(file), "new\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"memo.bak", "memo.txt"}));
  EXPECT_FALSE(ctx.failures.Pending());
}

// A name that differs from the backup name only in case is that backup, as it is on FAT: the
// question names it as it is on disk, and no second backup appears beside it.
TEST_F(BackupFixture, ABackupWhoseNameDiffersOnlyInCaseIsThatBackup) {
  struct Case {
    const char* file;
    const char* existing;
    bool yes;
  } cases[] = {
      {"Memo.txt", "MEMO.BAK", false},
      {"Memo.txt", "MEMO.BAK", true},
      {"MEMO.TXT", "memo.bak", true},
      {"memo.txt", "Memo.Bak", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " beside " + c.existing + (c.yes ? ", yes" : ", no"));
    TempDir place;
    const std::string file = place / c.file, existing = place / c.existing;
    WriteFile(file, "old\r");
    WriteFile(existing, "an older backup");
    host.AnswerYesNo(c.yes);
    fs::PosixFileSystem disk;
    run::RunContext run{state, host, disk};
    FileOpen2(run, file);
    EXPECT_EQ(host.questions.back(), OverwriteQuestion(existing));
    EXPECT_EQ(ReadFile(file), c.yes ? "old\r\n" : "old\r");
    EXPECT_EQ(ReadFile(existing), c.yes ? "old\r" : "an older backup");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place.Path()),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_FALSE(run.failures.Pending());
  }
}

// Where the directory tells case apart and holds the exact backup name beside another case of it,
// the exact one is the backup, in whatever order the directory lists them.
TEST_F(BackupFixture, TheExactBackupNameComesFirst) {
  struct Sorted final : test::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    bool reversed = false;
    std::error_code ListDirectory(const std::string& d, fs::LinkPolicy links,
                                  std::vector<fs::DirectoryEntry>& entries) override {
      const std::error_code ec = real_.ListDirectory(d, links, entries);
      std::sort(entries.begin(), entries.end(),
                [&](const auto& a, const auto& b) { return (a.name < b.name) != reversed; });
      return ec;
    }
  };
  for (const bool reversed : {false, true}) {
    TempDir place;
    WriteFile(place / "memo.txt", "old\r");
    WriteFile(place / "MEMO.BAK", "another backup");
    WriteFile(place / "memo.bak", "this one's backup");
    fs::PosixFileSystem disk;
    Sorted sorted(disk);
    sorted.reversed = reversed;
    run::RunContext run{state, host, sorted};
    host.AnswerYesNo(true);
    FileOpen2(run, place / "memo.txt");
    EXPECT_EQ(host.questions.back(), OverwriteQuestion(place / "memo.bak"));
    EXPECT_EQ(ReadFile(place / "memo.bak"), "old\r");
    EXPECT_EQ(ReadFile(place / "MEMO.BAK"), "another backup");
  }
}

// The backups a run makes are found by the later files of the run, whatever their case.
TEST_F(BackupFixture, ABackupMadeEarlierInTheRunIsFoundWhateverItsCase) {
  WriteFile(dir / "MEMO.TXT", "text\r");
  WriteFile(dir / "Memo.doc", "doc\r");
  host.AnswerYesNo(false);
  FileOpen2(ctx, dir / "MEMO.TXT");
  FileOpen2(ctx, dir / "Memo.doc");
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], OverwriteQuestion(dir / "MEMO.BAK"));
  EXPECT_EQ(ReadFile(dir / "MEMO.BAK"), "text\r");
  EXPECT_EQ(ReadFile(dir / "Memo.doc"), "doc\r");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"MEMO.BAK", "MEMO.TXT", "Memo.doc"}));
}

// A file that is its own backup but for case, by name or as the same file under a name that
// differs in case, is left alone.
TEST_F(BackupFixture, AFileThatIsItsOwnBackupButForCaseIsLeftAlone) {
  WriteFile(dir / "notes.Bak", "keep me\r");
  FileOpen2(ctx, dir / "notes.Bak");
  EXPECT_EQ(ReadFile(dir / "notes.Bak"), "keep me\r");
  WriteFile(dir / "memo.txt", "keep me too\r");
  ASSERT_EQ(::link((dir / "memo.txt").c_str(), (dir / "MEMO.BAK").c_str()), 0);
  FileOpen2(ctx, dir / "memo.txt");
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "keep me too\r");
  EXPECT_EQ(ctx.refused, 2);
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"MEMO.BAK", "memo.txt", "notes.Bak"}));
}

TEST_F(BackupFixture, WithoutBackupsNoBackupNameIsTouchedOrAskedAbout) {
  state.KeepBackups = false;
  const std::string file = dir / "memo.txt";
  WriteFile(file, "new\r");
  WriteFile(dir / "memo.bak", "memo.doc's backup");
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(file), "new\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "memo.doc's backup");
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"memo.bak", "memo.txt"}));
}

TEST_F(BackupFixture, ABackupNameThatIsNoOrdinaryFileIsNeverOverwritten) {
  // A directory and a hidden name escape the existence test; the link must refuse them anyway.
  const std::string file = dir / "memo.txt";
  WriteFile(file, "data\r");
  std::filesystem::create_directory(dir / "memo.bak");
  FileOpen2(ctx, file);
  EXPECT_TRUE(ctx.failures.Pending());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "memo.bak"));
  EXPECT_EQ(ReadFile(file), "data\r");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"memo.bak", "memo.txt"}));

  const std::string hidden = dir / ".profile";
  WriteFile(hidden, "profile\r");
  WriteFile(dir / ".bak", "someone else's");
  FileOpen2(ctx, hidden);
  EXPECT_EQ(ReadFile(dir / ".bak"), "someone else's");
  EXPECT_EQ(ReadFile(hidden), "profile\r");
}

// How each kind of link comes out. The path keeps what it is (a link stays a link, a second name
// stays a second name of the same file); a name that leads to the file's own backup name is the
// backup itself and is left alone.
TEST_F(BackupFixture, LinksKeepWhatTheyAre) {
  enum Kind { SymlinkToOther, SymlinkToOwnBackup, HardLinkToOther, HardLinkToOwnBackup };
  struct Case {
    const char* name;
    Kind kind;
    bool wrd;      // the WRD fix instead of the line-break change
    bool changes;  // the contents need a change
    bool keep;     // backups kept
  } cases[] = {
      {"symbolic link, crlf", SymlinkToOther, false, true, true},
      {"symbolic link, crlf, no backup", SymlinkToOther, false, true, false},
      {"symbolic link, wrd changed", SymlinkToOther, true, true, true},
      {"symbolic link, wrd unchanged", SymlinkToOther, true, false, true},
      {"symbolic link to its own backup name", SymlinkToOwnBackup, false, true, true},
      {"symbolic link to its own backup name, no backup", SymlinkToOwnBackup, false, true, false},
      {"hard link, crlf", HardLinkToOther, false, true, true},
      {"hard link, crlf, no backup", HardLinkToOther, false, true, false},
      {"hard link, wrd unchanged", HardLinkToOther, true, false, false},
      {"hard link to its own backup name", HardLinkToOwnBackup, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    ScriptedHost quiet;
    run::RunState s;
    s.KeepBackups = c.keep;
    fs::PosixFileSystem disk;
    run::RunContext context{s, quiet, disk};
    const std::string before = c.wrd ? (c.changes ? "@LOCATE(1,2)\r" : "@WAIT(1)\r") : "precious\r";
    const std::string after = c.wrd ? (c.changes ? "@LOCATE(2;1)\r\n" : before) : "precious\r\n";
    const std::string path = place / (c.wrd ? "memo.wrd" : "memo.txt");
    const std::string target = (c.kind == SymlinkToOwnBackup || c.kind == HardLinkToOwnBackup)
                                   ? place / "memo.bak"
                                   : place / "target";
    WriteFile(target, before);
    ::chmod(target.c_str(), 0604);
    const bool symbolic = c.kind == SymlinkToOther || c.kind == SymlinkToOwnBackup;
    ASSERT_EQ(
        symbolic ? ::symlink(target.c_str(), path.c_str()) : ::link(target.c_str(), path.c_str()),
        0);
    struct stat targetBefore {};
    ::stat(target.c_str(), &targetBefore);

    if (c.wrd)
      FileOpen1(context, path);
    else
      FileOpen2(context, path);

    const bool own = c.kind == SymlinkToOwnBackup || c.kind == HardLinkToOwnBackup;
    EXPECT_EQ(ReadFile(target), own ? before : after);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), symbolic);
    struct stat targetAfter {};
    ::stat(target.c_str(), &targetAfter);
    // A link's target is replaced by a new file like any file, the old one becoming the backup;
    // a file of two names is written over in place, so that they stay one file.
    if (symbolic && c.changes && !own) {
      EXPECT_NE(targetAfter.st_ino, targetBefore.st_ino);
      if (c.keep) {
        ASSERT_EQ(::stat((place / "memo.bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, targetBefore.st_ino) << "the backup is not the old target";
      }
    } else {
      EXPECT_EQ(targetAfter.st_ino, targetBefore.st_ino);
    }
    EXPECT_EQ(targetAfter.st_mode & 07777, 0604u);
    if (!symbolic) {
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, targetBefore.st_ino) << "the two names were split";
    }
    if (!c.changes) {
      EXPECT_EQ(targetAfter.st_mtim.tv_sec, targetBefore.st_mtim.tv_sec);
      EXPECT_EQ(targetAfter.st_mtim.tv_nsec, targetBefore.st_mtim.tv_nsec);
    }
    if (own) {
      EXPECT_EQ(context.refused, 1);
      EXPECT_EQ(quiet.messages.size(), 1u);
    } else {
      EXPECT_EQ(Exists(place / "memo.bak"), c.changes && c.keep);
      if (c.changes && c.keep) {
        EXPECT_EQ(ReadFile(place / "memo.bak"), before);
      }
      EXPECT_EQ(s.FileCount, c.changes ? 1 : 0);
      EXPECT_FALSE(context.failures.Pending());
    }
    // Nothing hidden is left behind.
    for (const auto& e : std::filesystem::directory_iterator(place.Path())) {
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
  }
}

TEST_F(BackupFixture, AFileWhoseBackupIsItselfIsLeftAlone) {
  for (bool keep : {true, false}) {
    state.KeepBackups = keep;
    const std::string file = dir / "notes.bak";
    WriteFile(file, "keep me\r");
    FileOpen2(ctx, file);
    EXPECT_EQ(ReadFile(file), "keep me\r");
    EXPECT_NE(host.messages.back().text.find(file), std::string::npos);
  }
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(ctx.refused, 2);
}

// A read-only file, or one on a read-only file system.
TEST_F(BackupFixture, AFileThisUserMayNotWriteIsRefusedBeforeAnythingIsCreated) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "read only\r");
  WriteFile(dir / "memo.bak", "an older backup");
  fs::PosixFileSystem disk;
  test::FaultyFileSystem refusing(disk);
  RefuseWriting(file, refusing);
  run::RunContext context{state, host, refusing};
  FileOpen2(context, file);
  EXPECT_EQ(ReadFile(file), "read only\r");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "an older backup");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"memo.bak", "memo.txt"}));
  EXPECT_EQ(state.FileCount, 0);
  EXPECT_TRUE(host.questions.empty());
  const auto message = context.failures.TakeLast();
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->find("書き込みが許可されていない"), std::string::npos) << *message;
}

// Refusing is about writing: a WRD file without a command to exchange would come out as it is, so
// it is left alone without a failure, also when it may not be written.
TEST_F(BackupFixture, AReadOnlyFileThatNeedsNoChangeIsNoFailure) {
  const struct {
    const char* bytes;
    bool failure;
  } cases[] = {
      {"no command here\r\n", false},
      {"@LOCATE(3;4) already exchanged\r\n", false},
      {"@LOCATE(1,2)\r\n", true},
  };
  for (const auto& c : cases) {
    const std::string file = dir / "song.wrd";
    WriteFile(file, c.bytes);
    fs::PosixFileSystem disk;
    test::FaultyFileSystem refusing(disk);
    RefuseWriting(file, refusing);
    run::RunContext context{state, host, refusing};
    FileOpen1(context, file);
    EXPECT_EQ(ReadFile(file), c.bytes);
    EXPECT_EQ(Entries(), std::vector<std::string>{"song.wrd"}) << c.bytes;
    EXPECT_EQ(state.FileCount, 0);
    EXPECT_EQ(context.failures.Pending(), c.failure) << c.bytes;
    context.failures.TakeLast();
    ::chmod(file.c_str(), 0644);
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace tarnwick::convert
