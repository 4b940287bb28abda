#include "fs/CaseFoldedNames.h"

#include <vector>

#include "text/Path.h"
#include "text/ShiftJis.h"

namespace tarnwick::fs {

std::string CaseFoldedNames::Find(FileSystem& disk, const std::string& path) {
  const std::string directory(text::DirectoryPrefix(path));
  auto listed = directories_.find(directory);
  if (listed == directories_.end()) {
    std::vector<DirectoryEntry> entries;
    // Unlistable: only the exact name is found, by whoever asks the file system for it.
    if (disk.ListDirectory(text::DirectoryOf(path), LinkPolicy::Follow, entries)) entries.clear();
    auto& names = directories_[directory];
    for (const auto& entry : entries) names.emplace(text::AsciiUpper(entry.name), entry.name);
    listed = directories_.find(directory);
  }
  const auto found = listed->second.find(text::AsciiUpper(text::BaseName(path)));
  return found == listed->second.end() ? std::string() : directory + found->second;
}

void CaseFoldedNames::Made(const std::string& path) {
  const auto listed = directories_.find(std::string(text::DirectoryPrefix(path)));
  if (listed == directories_.end()) return;  // listed when a file there first needs it
  const std::string_view name = text::BaseName(path);
  listed->second.emplace(text::AsciiUpper(name), std::string(name));
}

}  // namespace tarnwick::fs
