#include "convert/Backup.h"

#include "run/FailureLog.h"
#include "text/Path.h"

namespace tarnwick::convert {

namespace {

std::string OwnBackupText(std::string_view path) {
  return run::Bracketed(path) +
         "\nこのファイルの名前はバックアップファイルの名前と同じなので、変更しませんでした。";
}

std::string SameFileText(std::string_view path, std::string_view backupName) {
  return run::Bracketed(path) + "\nこのファイルはバックアップファイル" +
         run::Bracketed(backupName) + "と同じファイルなので、変更しませんでした。";
}

}  // namespace

std::string MakeBackupName(std::string_view path) {
  const std::size_t nameStart = text::DirectoryPrefix(path).size();
  const auto dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) return std::string(path) + ".bak";
  return std::string(path.substr(0, dot + 1)) + "bak";
}

std::string OverwriteQuestion(std::string_view backupName) {
  // The name as it is on disk: on a file system that tells case apart, an upper-cased name would
  // be a file that does not exist.
  return std::string(backupName) + "\nこのファイルは既に存在します。\n\n上書きしますか？";
}

bool PrepareBackup(run::RunContext& ctx, const std::string& path, const fs::FileStatus& file,
                   BackupPlan& plan) {
  plan = {};
  const std::string backupName = MakeBackupName(path);
  fs::FileStatus backup;
  // Names are compared as files: a link to the backup name, or a second name of it, is the
  // backup itself, and rewriting it would leave nothing to go back to.
  const bool sameName = backupName == path;
  if (sameName || (!ctx.fs.Status(backupName, backup) && backup.SameFile(file))) {
    ctx.host.ShowMessage(sameName ? OwnBackupText(path) : SameFileText(path, backupName),
                         run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  if (!ctx.state.KeepBackups) return true;
  plan.name = backupName;
  if (ctx.fs.IsOrdinaryFile(backupName)) {
    if (!ctx.host.AskYesNo(OverwriteQuestion(backupName))) return false;
    plan.replaces = true;
  }
  return true;
}

}  // namespace tarnwick::convert
