// The backup of a rewritten file: its name, and the question before an existing one is replaced.
#pragma once

#include <string>
#include <string_view>

#include "run/RunContext.h"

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
// asked. An existing backup named `ours` holds what an interrupted run of this program made
// there (a copy of the bytes the file holds): it is replaced without a question.
bool PrepareBackup(run::RunContext& ctx, const std::string& path, const fs::FileStatus& file,
                   BackupPlan& plan, const std::string& ours = {});

}  // namespace tarnwick::convert
