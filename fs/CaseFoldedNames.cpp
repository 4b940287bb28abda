#include "fs/CaseFoldedNames.h"

#include "text/Path.h"
#include "text/ShiftJis.h"

namespace tarnwick::fs {

namespace {

// Of the name in upper case (text::AsciiUpper, which never takes the second byte of a
// double-byte character for a letter).
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : text::AsciiUpper(name)) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

// The extension of a name in upper case, from its last dot; the whole name's absence of a dot
// is an extension too.
std::string FoldedExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : text::AsciiUpper(name.substr(dot));
}

}  // namespace

void CaseFoldedNames::Listing::Add(std::string_view name) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = FoldedHash(name) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = names_.size() + 1;
  names_.append(name);
  names_.push_back('\0');
  ++count_;
}

void CaseFoldedNames::Listing::Grow() {
  // Put back in the order the names came, so that equal names keep their order along a probe.
  slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t start = 0; start < names_.size();) {
    const std::string_view name(names_.c_str() + start);
    std::size_t at = FoldedHash(name) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = start + 1;
    start += name.size() + 1;
  }
}

const char* CaseFoldedNames::Listing::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  const std::string folded = text::AsciiUpper(name);
  const char* found = nullptr;
  for (std::size_t at = FoldedHash(name) & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const char* entry = names_.c_str() + (slots_[at] - 1);
    if (entry == name) return entry;
    if (found == nullptr && text::AsciiUpper(entry) == folded) found = entry;
  }
  return found;
}

std::string CaseFoldedNames::Find(FileSystem& disk, const std::string& path) {
  const std::string directory(text::DirectoryPrefix(path));
  const std::string_view name = text::BaseName(path);
  std::string extension = FoldedExtension(name);
  auto listed = listings_.find({directory, extension});
  if (listed == listings_.end()) {
    Listing listing;
    // Unlistable: only the exact name is found, by whoever asks the file system for it.
    if (disk.EachDirectoryEntry(text::DirectoryOf(path), LinkPolicy::Follow,
                                [&](const DirectoryEntry& entry) {
                                  if (FoldedExtension(entry.name) == extension) {
                                    listing.Add(entry.name);
                                  }
                                })) {
      listing = Listing();
    }
    listed =
        listings_.emplace(std::pair(directory, std::move(extension)), std::move(listing)).first;
  }
  const char* found = listed->second.Find(name);
  return found == nullptr ? std::string() : directory + found;
}

void CaseFoldedNames::Made(const std::string& path) {
  const std::string_view name = text::BaseName(path);
  const auto listed =
      listings_.find({std::string(text::DirectoryPrefix(path)), FoldedExtension(name)});
  if (listed == listings_.end()) return;  // listed when a file there first needs it
  // Made twice (a backup replaced): once is enough to be found.
  if (const char* found = listed->second.Find(name); found != nullptr && name == found) return;
  listed->second.Add(name);
}

}  // namespace tarnwick::fs
