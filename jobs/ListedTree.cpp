#include "jobs/ListedTree.h"

#include <algorithm>
#include <cstring>

#include "text/Path.h"

namespace tarnwick::jobs {

std::size_t ListedTree::AddName(std::string_view name) {
  const std::size_t size = name.size() + 1;
  if (blocks_.empty() || kBlock - used_ < size) {
    // A name longer than a block (no file system of this platform has one) gets one of its own.
    blocks_.push_back(std::make_unique<char[]>(std::max(kBlock, size)));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  slots_.push_back({(static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | used_, 0});
  used_ += size;
  return slots_.size() - 1;
}

std::string_view ListedTree::NameIn(std::size_t slot) const {
  const std::uint64_t name = slots_[slot].name;
  return blocks_[name >> 32].get() + (name & 0xffffffffu);
}

void ListedTree::SortNames(std::size_t first) {
  const auto byName = [this](const Slot& a, const Slot& b) {
    const auto name = [this](const Slot& s) {
      return std::string_view(blocks_[s.name >> 32].get() + (s.name & 0xffffffffu));
    };
    return name(a) < name(b);
  };
  std::sort(slots_.begin() + static_cast<std::ptrdiff_t>(first), slots_.end(), byName);
}

void ListedTree::Take(std::size_t directory, std::size_t slot, std::uint64_t device,
                      std::uint64_t inode) {
  slots_[slot].inode = inode;
  if (device != directories[directory].device) devices_[slot] = device;
  if (runs_.empty() || runs_.back().directory != directory ||
      runs_.back().firstSlot + runs_.back().count != slot) {
    runs_.push_back({fileCount_, directory, slot, 0});
  }
  ++runs_.back().count;
  ++fileCount_;
}

ListedTree::File ListedTree::FileAt(std::size_t file) const {
  // The last run that starts at or before the file.
  const auto run =
      std::prev(std::upper_bound(runs_.begin(), runs_.end(), file,
                                 [](std::size_t f, const Run& r) { return f < r.firstFile; }));
  const std::size_t slot = run->firstSlot + (file - run->firstFile);
  const auto device = devices_.find(slot);
  return {run->directory, NameIn(slot),
          device == devices_.end() ? directories[run->directory].device : device->second,
          slots_[slot].inode};
}

std::string ListedTree::PathOf(std::size_t file) const {
  const File listed = FileAt(file);
  return text::JoinPath(directories[listed.directory].path, listed.name);
}

}  // namespace tarnwick::jobs
