#include "convert/Backup.h"

#include "text/FailureLog.h"
#include "text/ShiftJis.h"

namespace tarnwick::convert {

namespace {

std::string OwnBackupText(std::string_view path) {
  return text::Bracketed(path) +
         "\nこのファイルの名前はバックアップファイルの名前と同じなので、変更しませんでした。";
}

// The file itself is untouched when this is shown.
std::string BackupFailedNote(std::string_view backupName) {
  return "バックアップファイル" + text::Bracketed(backupName) +
         "を作成できなかったので、このファイルは変更していません。";
}

}  // namespace

std::string MakeBackupName(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) return std::string(path) + ".bak";
  return std::string(path.substr(0, dot + 1)) + "bak";
}

std::string OverwriteQuestion(std::string_view backupName) {
  return text::AsciiUpper(backupName) + "\nこのファイルは既に存在します。\n\n上書きしますか？";
}

bool PrepareBackup(run::RunContext& ctx, const std::string& path, std::string& backupName) {
  backupName = MakeBackupName(path);
  if (backupName == path) {
    // Copying the file onto itself would leave nothing to restore from: leave it alone.
    ctx.host.ShowMessage(OwnBackupText(path), run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  if (ctx.fs.IsOrdinaryFile(backupName)) {
    if (!ctx.host.AskYesNo(OverwriteQuestion(backupName))) return false;
    if (!ctx.failures.Step(ctx.fs.Remove(backupName), backupName)) return false;
  }
  // The copy refuses an existing target, so a backup name that the existence test missed (a
  // hidden file, a directory, an existence test that failed) is never overwritten.
  if (!ctx.failures.Step(ctx.fs.CopyNew(path, backupName), path, BackupFailedNote(backupName))) {
    return false;
  }

  // The file is written over only after this check: a copy that reported success but is short is
  // no backup.
  std::int64_t fileSize = -1, backupSize = -2;
  std::error_code ec = ctx.fs.Size(path, fileSize);
  if (!ec) ec = ctx.fs.Size(backupName, backupSize);
  if (!ec && fileSize != backupSize) ec = std::make_error_code(std::errc::io_error);
  if (ec) {
    ctx.failures.Step(ec, path, BackupFailedNote(backupName));
    ctx.fs.Remove(backupName);
    return false;
  }
  return true;
}

void ReleaseBackup(run::RunContext& ctx, const std::string& backupName) {
  if (!ctx.state.KeepBackups) ctx.failures.Step(ctx.fs.Remove(backupName), backupName);
}

}  // namespace tarnwick::convert
