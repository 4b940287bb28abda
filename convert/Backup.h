// The backup of a file that is rewritten in place: its name, making it, and letting it go.
#pragma once

#include <string>
#include <string_view>

#include "run/RunState.h"

namespace tarnwick::convert {

// The file's name with everything after its first dot replaced by "bak", or ".bak" appended when
// the name has no dot; dots in directory names do not count.
std::string MakeBackupName(std::string_view path);

// The overwrite question for an existing backup.
std::string OverwriteQuestion(std::string_view backupName);

// Makes `backupName` an exact copy of `path`. False when the file must be left alone: the user
// declined to replace an existing backup, the backup name is the file itself, or the copy could
// not be made and verified (that failure is recorded in ctx.failures).
bool PrepareBackup(run::RunContext& ctx, const std::string& path, std::string& backupName);

// After a file was rewritten for good: the backup goes unless the user keeps backups.
void ReleaseBackup(run::RunContext& ctx, const std::string& backupName);

}  // namespace tarnwick::convert
