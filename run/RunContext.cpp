#include "run/RunContext.h"

#include "text/Path.h"

namespace tarnwick::run {

void RunContext::DirectoryChanged(const std::string& path) {
  const std::string_view directory = text::DirectoryPrefix(path);
  changedDirectories_.emplace(directory.empty() ? std::string(".") : std::string(directory), path);
}

void RunContext::SyncChangedDirectories() {
  for (const auto& [directory, path] : changedDirectories_) {
    failures.Step(fs.SyncDirectory(path), directory);
  }
  changedDirectories_.clear();
}

}  // namespace tarnwick::run
