/*
 * Lists the mounted directories, finds the one a path lies on, and remembers a current directory
 * for each. DriveState is one shared instance that fills itself from the working directory when
 * CurrentRoot is first called.
 */
#include "ui/Drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace tarnwick::ui {

QStringList MountedRoots() {
  QStringList roots{"/"};
  QStringList others;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    // Bind mounts of single files are mounts too, but no place for header files.
    if (root.isEmpty() || root == "/" || !QFileInfo(root).isDir()) continue;
    // Two mounts on the same path give one entry.
    if (!others.contains(root)) others << root;
  }
  std::sort(others.begin(), others.end());
  return roots + others;
}

QString RootOf(const QString& path, const QStringList& roots) {
  QString best = "/";
  for (const QString& root : roots) {
    // The added slash makes whole names match: /mnt/ab/x does not lie on /mnt/a.
    const bool inside =
        path == root || (root.endsWith('/') ? path.startsWith(root) : path.startsWith(root + '/'));
    if (inside && root.size() > best.size()) best = root;
  }
  return best;
}

DriveState& DriveState::Instance() {
  static DriveState state;
  return state;
}

// Takes effect once until Reset, so the roots of later calls are ignored; a SetCurrentRoot made
// before it would be overwritten.
void DriveState::Start(const QStringList& roots) {
  if (started_) return;
  started_ = true;
  const QString cwd = QDir::currentPath();
  currentRoot_ = RootOf(cwd, roots);
  directories_[currentRoot_] = cwd;
}

QString DriveState::CurrentRoot(const QStringList& roots) {
  Start(roots);
  return currentRoot_;
}

QString DriveState::CurrentDirectoryOf(const QString& root) const {
  return directories_.value(root, root);
}

void DriveState::SetCurrentDirectory(const QString& root, const QString& directory) {
  directories_[root] = directory;
}

void DriveState::Reset() {
  started_ = false;
  currentRoot_.clear();
  directories_.clear();
}

}  // namespace tarnwick::ui
