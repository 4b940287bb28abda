#include "jobs/TreeWalkCursor.h"

#include <algorithm>

#include "text/Path.h"

namespace tarnwick::jobs {

namespace {

// Answers that mean the name no longer leads where it led: removed, replaced by a link or by
// something that is no directory, or moved aside for another.
bool Replaced(std::error_code ec) {
  return ec == std::errc::no_such_file_or_directory ||
         ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_a_directory ||
         ec == std::errc::resource_unavailable_try_again;
}

template <typename Item>
bool SameAs(const Item& listed, const fs::FileStatus& now) {
  return listed.device == now.device && listed.inode == now.inode;
}

}  // namespace

TreeWalkCursor::Taken TreeWalkCursor::Check(const ListedTree& tree, std::size_t index,
                                            std::string& item, std::error_code& ec) {
  const ListedTree::Directory& directory = tree.directories[index];
  item = directory.path;
  fs::FileStatus now;
  // Below the root, the name is looked up in the held parent without following a link; the
  // root, given by name, is found as that name leads now.
  ec = fs_.Status(directory.path, now);
  if (ec) return Replaced(ec) ? Taken::Changed : Taken::Failed;
  return now.directory && SameAs(directory, now) ? Taken::Yes : Taken::Changed;
}

TreeWalkCursor::Taken TreeWalkCursor::Take(const ListedTree& tree, std::size_t file,
                                           std::string& item, std::error_code& ec) {
  ec.clear();
  if (tree_ != &tree) {
    Release();
    tree_ = &tree;
    fs::FileStatus status;
    root_ = fs_.HoldTreeDirectory("", tree.directories[0].path, status, ec);
    if (root_ && !SameAs(tree.directories[0], status)) root_.reset();
  }
  if (!root_) {
    // The tree's name no longer leads to the directory listed: nothing of it is taken.
    item = tree.directories[0].path;
    tree_ = nullptr;
    return ec && !Replaced(ec) ? Taken::Failed : Taken::Changed;
  }
  const ListedTree::File listed = tree.FileAt(file);
  // The way from the root down to the file's directory.
  way_.clear();
  for (std::size_t at = listed.directory; at != ListedTree::kNoParent;
       at = tree.directories[at].parent) {
    way_.push_back(at);
  }
  std::reverse(way_.begin(), way_.end());
  // What is held beyond the way is let go; what is on it is kept.
  std::size_t kept = 0;
  while (kept < held_.size() && kept + 1 < way_.size() && held_[kept].directory == way_[kept + 1]) {
    ++kept;
  }
  held_.resize(kept);
  // Every directory on the way, held or not, must still be found under its name in its parent:
  // one moved aside or swapped since is left alone with everything in it.
  for (std::size_t level = 0; level < way_.size(); ++level) {
    const std::size_t index = way_[level];
    if (level > 0 && level > held_.size()) {
      fs::FileStatus status;
      const ListedTree::Directory& directory = tree.directories[index];
      auto hold = fs_.HoldTreeDirectory(tree.directories[directory.parent].path, directory.path,
                                        status, ec);
      if (!hold) {
        item = directory.path;
        return Replaced(ec) ? Taken::Changed : Taken::Failed;
      }
      if (!SameAs(directory, status)) {
        item = directory.path;
        return Taken::Changed;
      }
      held_.push_back({index, std::move(hold)});
    }
    if (const Taken taken = Check(tree, index, item, ec); taken != Taken::Yes) return taken;
  }
  item = text::JoinPath(tree.directories[listed.directory].path, listed.name);
  fs::FileStatus now;
  ec = fs_.Status(item, now);
  if (ec == std::errc::no_such_file_or_directory) {
    ec.clear();
    return Taken::Missing;
  }
  if (ec) return Replaced(ec) ? Taken::Changed : Taken::Failed;
  return !now.directory && SameAs(listed, now) ? Taken::Yes : Taken::Changed;
}

}  // namespace tarnwick::jobs
