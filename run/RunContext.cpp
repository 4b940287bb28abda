#include "run/RunContext.h"

#include "text/Path.h"

namespace tarnwick::run {

std::int64_t RunContext::BeginFile(const std::string& path) {
  progress.BeginFile(std::string(texts.fileLine) + path, CountLineText());
  std::int64_t size = 0;
  failures.Step(fs.Size(path, size), path);
  return size;
}

std::string RunContext::CountLineText(std::int64_t changes) const {
  std::string line = std::string(texts.countLine) + std::to_string(state.FileCount);
  if (!texts.changesLine.empty()) line += std::string(texts.changesLine) + std::to_string(changes);
  return line;
}

void RunContext::CountFile(std::int64_t changes) {
  ++state.FileCount;
  progress.CountLine(CountLineText(changes));
}

void RunContext::DirectoryChanged(const std::string& path) {
  const std::string_view directory = text::DirectoryPrefix(path);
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
    failures.Step(fs.SyncDirectory(changed.path), directory);
  }
  changedDirectories_.clear();
}

}  // namespace tarnwick::run
