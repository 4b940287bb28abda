// The backup of a rewritten file: its name, and the question before an existing one is replaced.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "run/RunState.h"

namespace tarnwick::convert {

// The file's name with everything after its first dot replaced by "bak", or ".bak" appended when
// the name has no dot; dots in directory names do not count. The new extension follows the case
// of the file's own, as DOS names want it: MEMO.TXT gets MEMO.BAK, memo.txt memo.bak; a name
// whose extension has no letters (or that has none) is followed instead (README gets README.BAK).
std::string MakeBackupName(std::string_view path);

// Whether two names are one but for the case of the letters A to Z. FAT, exFAT and NTFS as
// Windows mounts it take them for one file; an archive copied from there holds them as one.
// Names on this platform are UTF-8, whose every byte of a multibyte character is above 0x7F.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The names in the directories a run's rewrites met, to find a backup whose name differs only in
// case without listing a directory for every file of it.
class BackupNames {
 public:
  // The path of the entry beside `backupName` whose name is that name but for case, or empty.
  std::string Find(text::FileSystem& fs, const std::string& backupName);
  // A backup this run made, so that a later file of the run finds it.
  void Made(const std::string& backupName);

 private:
  // directory → name in upper case → the name as it is
  std::map<std::string, std::map<std::string, std::string>> directories_;
};

// The overwrite question for an existing backup, naming it as it is on disk.
std::string OverwriteQuestion(std::string_view backupName);

struct BackupPlan {
  // Empty when no backup is kept; the name as it is on disk when a backup exists already, which
  // may differ from MakeBackupName's in case.
  std::string name;
  bool replaces = false;  // an existing backup is to be replaced: the user said yes
};

// Decides where the file's old bytes go before anything is created. False when the file must be
// left alone: its backup name is the file itself (compared as files, after links are followed,
// and as names without regard to case), or the user declined to replace an existing backup. An
// existing file whose name differs from the backup name only in case is that backup. A file whose
// backup name is its own is left alone even when no backup is kept: it is most likely a backup
// itself. Otherwise, when backups are not kept, the backup name is not touched, so nothing is
// asked.
bool PrepareBackup(run::RunContext& ctx, BackupNames& names, const std::string& path,
                   const text::FileStatus& file, BackupPlan& plan);

}  // namespace tarnwick::convert
