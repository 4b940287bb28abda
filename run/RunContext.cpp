/*
 * Keeps a run's count line and its list of directories to sync, and tells a vanished file system
 * from one failing file. The count shown is the files counted plus those waiting, so a file shows
 * up once it waits. SettleWaiting() must come before a batch's files are counted and
 * WaitingSettled() after; in between, CountFile() leaves the line alone.
 */
#include "run/RunContext.h"

#include "text/Path.h"

namespace tarnwick::run {

// Asks the directory rather than the failing file; any other error there, such as a missing
// directory, gives false.
bool FileSystemGone(fs::FileSystem& fs, std::string_view path) {
  const std::string directory = text::DirectoryOf(path);
  fs::FileStatus status;
  std::error_code ec = fs.Status(text::JoinPath(directory, "."), status);
  std::vector<fs::DirectoryEntry> entries;
  if (!ec) ec = fs.ListDirectory(directory, fs::LinkPolicy::Follow, entries);
  return ec == std::errc::io_error || ec == std::errc::not_connected;
}

std::int64_t RunContext::BeginFile(const std::string& path) {
  progress.BeginFile(std::string(texts.fileLine) + path, CountLineText());
  std::int64_t size = 0;
  failures.Told(fs.Size(path, size), path);
  return size;
}

std::string RunContext::CountLineText(std::int64_t changes) const {
  // Kept so that lines redrawn for waiting files repeat the last number of changes.
  shownChanges_ = changes;
  std::string line = std::string(texts.countLine) + std::to_string(state.FileCount + waiting_);
  if (!texts.changesLine.empty()) line += std::string(texts.changesLine) + std::to_string(changes);
  return line;
}

void RunContext::CountFile(std::int64_t changes) {
  ++state.FileCount;
  // A file from the batch was in the count line since it was done.
  if (!settling_) progress.CountLine(CountLineText(changes));
}

void RunContext::FileWaiting() {
  ++waiting_;
  progress.CountLine(CountLineText(shownChanges_));
}

void RunContext::WaitingDropped() {
  --waiting_;
  progress.CountLine(CountLineText(shownChanges_));
}

void RunContext::SettleWaiting(std::size_t files) {
  shownTotal_ = state.FileCount + waiting_;
  waiting_ -= static_cast<std::int64_t>(files);
  settling_ = true;
}

void RunContext::WaitingSettled() {
  settling_ = false;
  // With 5 counted and 3 waiting the line shows 8; if only 2 of those 3 get counted, the total is
  // 7 and the line is redrawn.
  if (state.FileCount + waiting_ != shownTotal_) progress.CountLine(CountLineText(shownChanges_));
}

void RunContext::DirectoryChanged(const std::string& path) {
  const std::string_view directory = text::DirectoryPrefix(path);
  // The first path changed in a directory stands for it until the next sync.
  const auto [it, added] = changedDirectories_.try_emplace(
      directory.empty() ? std::string(".") : std::string(directory), ChangedDirectory{path, {}});
  if (!added) return;
  std::error_code ec;
  // Without a hold (a directory that cannot be opened now) it is synced by its path.
  it->second.hold = fs.HoldDirectory(path, ec);
  if (changedDirectories_.size() >= kChangedDirectoriesHeld) SyncChangedDirectories();
}

void RunContext::SyncChangedDirectories() {
  for (const auto& [directory, changed] : changedDirectories_) {
    failures.Told(fs.SyncDirectory(changed.path), directory);
  }
  // Holds go only after every sync was tried; a directory changed later is entered anew.
  changedDirectories_.clear();
}

}  // namespace tarnwick::run
