#include "run/RunContext.h"

namespace tarnwick::run {

void RunContext::DirectoryChanged(const std::string& path) {
  const auto slash = path.rfind('/');
  changedDirectories_.emplace(
      slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1), path);
}

void RunContext::SyncChangedDirectories() {
  for (const auto& [directory, path] : changedDirectories_) {
    failures.Step(fs.SyncDirectory(path), directory);
  }
  changedDirectories_.clear();
}

}  // namespace tarnwick::run
