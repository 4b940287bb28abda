// The backup of a rewritten file: its name, and the question before an existing one is replaced.
#pragma once

#include <string>
#include <string_view>

#include "run/RunContext.h"

namespace tarnwick::convert {

// The file's name with everything after its first dot replaced by "bak", or ".bak" appended when
// the name has no dot; dots in directory names do not count.
std::string MakeBackupName(std::string_view path);

// The overwrite question for an existing backup, naming it as it is on disk.
std::string OverwriteQuestion(std::string_view backupName);

struct BackupPlan {
  std::string name;       // empty when no backup is kept
  bool replaces = false;  // an existing backup is to be replaced: the user said yes
};

// Decides where the file's old bytes go before anything is created. False when the file must be
// left alone: its backup name is the file itself (compared as files, after links are followed),
// or the user declined to replace an existing backup. A file whose backup name is its own is
// left alone even when no backup is kept: it is most likely a backup itself. Otherwise, when
// backups are not kept, the backup name is not touched, so nothing is asked.
bool PrepareBackup(run::RunContext& ctx, const std::string& path, const fs::FileStatus& file,
                   BackupPlan& plan);

}  // namespace tarnwick::convert
