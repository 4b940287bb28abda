/*
 * Finds the mounted root a path lies on and remembers a current directory per root in one shared
 * object. RootOf picks from a list such as MountedRoots returns, and Start uses it to place the
 * working directory. Start runs only through CurrentRoot, so call that before the setters, or its
 * first run may overwrite what they stored.
 */
#include "ui/Drives.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <climits>

namespace tarnwick::ui {

QStringList MountedRoots() {
  QStringList roots{"/"};
  QStringList others;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    // Bind mounts of single files are mounts too, but no place for header files.
    if (root.isEmpty() || root == "/" || !QFileInfo(root).isDir()) continue;
    // A directory mounted over more than once is listed once.
    if (!others.contains(root)) others << root;
  }
  std::sort(others.begin(), others.end());
  return roots + others;
}

QString RootOf(const QByteArray& path, const QStringList& roots) {
  QString best = "/";
  for (const QString& root : roots) {
    const QByteArray bytes = QFile::encodeName(root);
    // The added slash keeps /mnt/ab out of /mnt/a; "/" already ends in one.
    const bool inside = path == bytes || (bytes.endsWith('/') ? path.startsWith(bytes)
                                                              : path.startsWith(bytes + '/'));
    if (inside && root.size() > best.size()) best = root;
  }
  return best;
}

DriveState& DriveState::Instance() {
  static DriveState state;
  return state;
}

void DriveState::Start(const QStringList& roots) {
  if (started_) return;
  started_ = true;
  // The working directory's own bytes: a text string would lose a name that is not UTF-8.
  char buffer[PATH_MAX];
  const QByteArray cwd =
      ::getcwd(buffer, sizeof buffer) != nullptr ? QByteArray(buffer) : QByteArray("/");
  currentRoot_ = RootOf(cwd, roots);
  directories_[currentRoot_] = cwd;
}

QString DriveState::CurrentRoot(const QStringList& roots) {
  Start(roots);
  return currentRoot_;
}

QByteArray DriveState::CurrentDirectoryOf(const QString& root) const {
  // A root without an entry yields its own path, and the lookup stores nothing.
  return directories_.value(root, QFile::encodeName(root));
}

void DriveState::SetCurrentDirectory(const QString& root, const QByteArray& directory) {
  directories_[root] = directory;
}

void DriveState::Reset() {
  // The next CurrentRoot call reads the working directory afresh.
  started_ = false;
  currentRoot_.clear();
  directories_.clear();
}

}  // namespace tarnwick::ui
