/*
 * Looks names up without regard to ASCII case in listings read once per directory, which Made has
 * to keep current because Find does not list a directory again.
 */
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
    // The listing is stored even when listing failed, so a later question about that directory
    // finds it empty and does not try again.
    Listing& listing = directories_[directory];
    for (const auto& entry : entries) {
      // emplace keeps the first of several names that differ only in case: after "a.bak", "A.BAK"
      // adds nothing here but still enters `names`, where Find looks first.
      listing.byUpperCase.emplace(text::AsciiUpper(entry.name), entry.name);
      listing.names.insert(entry.name);
    }
    listed = directories_.find(directory);
  }
  const std::string_view name = text::BaseName(path);
  if (listed->second.names.count(std::string(name))) return path;
  const auto found = listed->second.byUpperCase.find(text::AsciiUpper(name));
  return found == listed->second.byUpperCase.end() ? std::string() : directory + found->second;
}

void CaseFoldedNames::Made(const std::string& path) {
  const auto listed = directories_.find(std::string(text::DirectoryPrefix(path)));
  if (listed == directories_.end()) return;  // listed when a file there first needs it
  const std::string name(text::BaseName(path));
  listed->second.byUpperCase.emplace(text::AsciiUpper(name), name);
  listed->second.names.insert(name);
}

}  // namespace tarnwick::fs
