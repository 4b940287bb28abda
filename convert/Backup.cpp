#include "convert/Backup.h"

#include "run/FailureLog.h"
#include "text/Path.h"
#include "text/ShiftJis.h"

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

namespace {

std::size_t NameStart(std::string_view path) { return text::DirectoryPrefix(path).size(); }

bool HasLetters(std::string_view text) {
  for (const char c : text) {
    if (text::AsciiUpper(c) >= 'A' && text::AsciiUpper(c) <= 'Z') return true;
  }
  return false;
}

bool HasLowerCase(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

}  // namespace

std::string MakeBackupName(std::string_view path) {
  const std::string_view name = path.substr(NameStart(path));
  const auto dot = name.find('.');
  std::string_view own = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (!HasLetters(own)) own = name;
  const char* extension = HasLetters(own) && !HasLowerCase(own) ? "BAK" : "bak";
  if (dot == std::string_view::npos) return std::string(path) + "." + extension;
  return std::string(path.substr(0, NameStart(path) + dot + 1)) + extension;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text::AsciiUpper(a[i]) != text::AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string OverwriteQuestion(std::string_view backupName) {
  // The name as it is on disk: on a file system that tells case apart, an upper-cased name would
  // be a file that does not exist.
  return std::string(backupName) + "\nこのファイルは既に存在します。\n\n上書きしますか？";
}

bool PrepareBackup(run::RunContext& ctx, const std::string& path, const fs::FileStatus& file,
                   BackupPlan& plan, const std::string& ours) {
  plan = {};
  std::string backupName = MakeBackupName(path);
  const bool sameName = SameNameIgnoringCase(backupName, path);
  // An entry that is the backup name but for case is the backup: a FAT mount would give the
  // name to it anyway, and an archive copied from one holds it as the backup of this file.
  // Listed once a directory, so each name is checked that it is still there.
  fs::FileStatus backup;
  bool exists = false;
  if (!sameName) {
    if (std::string found = ctx.backupNames.Find(ctx.fs, backupName);
        !found.empty() && !ctx.fs.Status(found, backup)) {
      backupName = std::move(found);
      exists = true;
    } else {
      exists = !ctx.fs.Status(backupName, backup);
    }
  }
  // Names are compared as files: a link to the backup name, or a second name of it, is the
  // backup itself, and rewriting it would leave nothing to go back to.
  if (sameName || (exists && backup.SameFile(file))) {
    ctx.host.ShowMessage(sameName ? OwnBackupText(path) : SameFileText(path, backupName),
                         run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  if (!ctx.state.KeepBackups) return true;
  plan.name = backupName;
  if (exists && !ours.empty() && ours == backupName) {
    plan.replaces = true;
  } else if (exists && ctx.fs.IsOrdinaryFile(backupName)) {
    // The files before this one are done before the user is asked about it.
    ctx.batch.Commit(ctx);
    if (!ctx.host.AskYesNo(OverwriteQuestion(backupName))) return false;
    plan.replaces = true;
  }
  return true;
}

}  // namespace tarnwick::convert
